#pragma once
// Firmware model of a Y25 or Y35 flash player on a parallel port.
//
// It is reactive: it watches the control and data registers the PC writes and
// answers each status read with the next value of the sequence the PC waits
// for, one step per read. What it speaks:
//   - writing 0x00 to control starts a frame and aborts whatever was running;
//   - a byte is clocked in by control 0xDC then 0xD4 and acknowledged with the
//     status steps 0x40, 0xC0, 0x00;
//   - a frame is 0x05, opcode, parameters, 0x04 (opcodes 0x47 read block,
//     0x4A write block, 0x45 page read or write, 0x49 erase, 0x43 / 0x63 format
//     of a Y25 / Y35);
//   - a page starts with the handshake c1 (0xE4 read, 0xC4 write) answered by
//     0x00, then c2 (0xE0 / 0xC0) answered by 0x00 while the page is fetched and
//     then 0x80; bytes then move on control pulses (bit 0 rising for reads,
//     bit 1 rising for writes);
//   - after a page, c1 is answered by 0x40 and, when another page may follow,
//     then by 0x00; c2 starts the next page, 0xE4 ends the command. Block
//     commands stream on across block boundaries; a page command moves one page;
//   - erase and format show status bit 7 while busy.
// How a block write reaches the flash is chosen by the write model (see
// WriteModel); a page command's page lands when the PC closes it.

#include "nand_store.h"
#include "port_device.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace sim {

// How a block write reaches the flash, and so what a power cut in the middle
// of one leaves behind.
enum class WriteModel : std::uint8_t {
    // The block lands whole when its last page has arrived, or when the PC
    // ends the command early; a cut before that leaves the old content.
    atomic,
    // Each page lands over the old content when the PC closes it.
    pages,
    // As real NAND: the block is erased (0xFF, data and spare) when its write
    // starts, and each page is programmed when its last byte has arrived; a
    // cut leaves the pages that arrived and the rest erased.
    erase_first,
};

// "atomic", "pages" or "erase-first"; nullopt for any other name.
std::optional<WriteModel> write_model_named(std::string_view name);

struct Y25PlayerOptions {
    // Minimum delay-count spin between the byte pulse and the data access;
    // a faster PC reads or writes bytes from before the lines settled.
    std::uint32_t min_read_delay = 0;
    std::uint32_t min_write_delay = 0;
    std::uint32_t page_busy_polls = 1;
    std::uint32_t erase_busy_polls = 40;
    std::uint32_t format_busy_polls = 200;
    WriteModel write_model = WriteModel::atomic;
    // Real milliseconds a block write takes, as flash programming does on a
    // real player; 0 keeps the emulator as fast as it goes.
    std::uint32_t block_write_ms = 0;
    // Real milliseconds the player takes to start a block read, likewise.
    std::uint32_t block_read_ms = 0;

    // Faults. Status steps and data pulses are counted from 1 over the life
    // of the player.
    std::uint32_t answer_from_attempt = 1;       // deaf to the first n-1 bytes clocked in
    std::set<std::uint64_t> stall_at_steps;      // freeze until the next frame starts
    std::uint64_t stuck_from_step = std::numeric_limits<std::uint64_t>::max();
    std::set<std::uint64_t> drop_data_pulses;    // pulses the player misses
    // Block-write frames (counted from 1) the player ignores, as a player
    // whose flash refuses to program: the PC's handshake then goes unanswered.
    std::set<std::uint64_t> refuse_write_frames;
};

class Y25Player final : public PortDevice {
public:
    Y25Player(std::shared_ptr<NandStore> store, Y25PlayerOptions options = {});

    // The byte path of a page (a data write, a control pulse, a data read)
    // is defined here, so the port that calls the player inlines it: it runs
    // on nearly every access of a transfer. Everything else is out of line.
    [[gnu::always_inline]] void on_data_write(std::uint8_t value, LineTiming timing) override {
        data_latch_ = value;
        data_write_spun_ = timing.spun;
    }
    void on_control_write(std::uint8_t value, LineTiming) override {
        if (take_byte_pulse(value)) return;
        const std::uint8_t before = control_;
        control_ = value;
        on_control_change(before, value);
    }
    // A control write that moves a byte of the page in flight and cannot
    // reach the flash: taken, true. Anything else leaves the player as it
    // was, false, for on_control_write. Under erase-first writes the last
    // byte of a page programs it, so there a page's writes go the long way.
    [[gnu::always_inline]] bool take_byte_pulse(std::uint8_t value) noexcept {
        const std::uint8_t before = control_;
        const bool byte_pulse = streaming() && value != page_end_ && value != control_start_frame && !frozen_ &&
                                !(before == control_byte_strobe && value == control_byte_latch) &&
                                !(phase_ == Phase::data_in && options_.write_model == WriteModel::erase_first);
        if (!byte_pulse) return false;
        control_ = value;
        move_byte(before, value);
        return true;
    }
    std::uint8_t read_status(LineTiming timing) override;
    [[gnu::always_inline]] std::uint8_t read_data(LineTiming timing) override {
        if (phase_ != Phase::data_out) return 0xFF;
        return timing.spun >= options_.min_read_delay ? on_lines_ : before_on_lines_;
    }

    NandStore& store() { return *store_; }
    NandStore* medium() override { return store_.get(); }
    Y25PlayerOptions& options() { return options_; }
    // Complete frames received, in order (tests check what was sent).
    const std::vector<std::vector<std::uint8_t>>& frames() const { return frames_; }
    std::uint64_t status_steps() const { return steps_; }

private:
    enum class Phase {
        idle,
        command_ready,   // a transfer frame arrived; waiting for the first page handshake
        page_armed,      // c1 seen; waiting for c2
        data_out,        // streaming a page to the PC
        data_in,         // taking a page from the PC
        between_pages,   // page done, another may follow
        last_page_done,  // page command done; waiting for the end of the command
        format_ready,
        format_armed,
        format_started,
    };
    enum class Direction { undecided, read, write };

    // Control values of the byte path.
    static constexpr std::uint8_t control_start_frame = 0x00;
    static constexpr std::uint8_t control_byte_strobe = 0xDC;
    static constexpr std::uint8_t control_byte_latch = 0xD4;
    static constexpr std::uint8_t read_pulse_bit = 0x01;
    static constexpr std::uint8_t write_pulse_bit = 0x02;

    bool streaming() const { return phase_ == Phase::data_out || phase_ == Phase::data_in; }
    // A control write while a page moves: each rising pulse moves one byte.
    // True when it took a byte into the page.
    [[gnu::always_inline]] bool move_byte(std::uint8_t before, std::uint8_t value) {
        if ((before & pulse_bit_) != 0 || (value & pulse_bit_) == 0) return false;
        ++data_pulses_;
        if (!options_.drop_data_pulses.empty() && options_.drop_data_pulses.count(data_pulses_) != 0) return false;
        if (phase_ == Phase::data_out) {
            before_on_lines_ = on_lines_;
            on_lines_ = byte_index_ < page_buffer_.size() ? page_buffer_[byte_index_++] : 0xFF;
            return false;
        }
        if (byte_index_ >= page_buffer_.size()) return false;
        const bool settled = data_write_spun_ >= options_.min_write_delay;
        last_latched_ = settled ? data_latch_ : last_latched_;
        page_buffer_[byte_index_++] = last_latched_;
        return true;
    }
    // move_byte, and under erase-first writes the page lands as its last
    // byte arrives.
    void on_byte_pulse(std::uint8_t before, std::uint8_t value);
    // Every other control write: frames, handshakes, the end of a page or
    // command, format steps.
    void on_control_change(std::uint8_t before, std::uint8_t value);

    // Control writes, one handler per phase of a command.
    void on_first_request(std::uint8_t value);
    void on_page_go(std::uint8_t value);
    void on_format_step(std::uint8_t value);

    void start_frame();
    void clock_byte(std::uint8_t byte);
    void execute_frame();
    void start_page();
    void finish_page();
    void end_command();
    void format_media();
    void program_block();
    void land_page();
    void pause_for_programming() const;
    void show(std::initializer_list<std::uint8_t> steps);
    void show_repeated(std::uint8_t value, std::uint32_t count);
    std::uint8_t handshake_c1() const;
    std::uint8_t handshake_c2() const;

    std::shared_ptr<NandStore> store_;
    Y25PlayerOptions options_;

    Phase phase_ = Phase::idle;
    std::uint8_t control_ = 0xCC;
    std::uint8_t data_latch_ = 0;
    std::uint64_t data_write_spun_ = 0;
    std::uint8_t status_ = 0x40;
    std::deque<std::uint8_t> pending_status_;
    bool frozen_ = false;
    std::uint64_t steps_ = 0;
    std::uint64_t bytes_clocked_ = 0;
    std::uint64_t data_pulses_ = 0;
    std::uint64_t write_frames_ = 0;

    std::vector<std::uint8_t> frame_;
    std::vector<std::vector<std::uint8_t>> frames_;

    // The running transfer.
    Direction direction_ = Direction::undecided;
    bool single_page_ = false;
    std::uint16_t block_ = 0;
    std::uint16_t page_ = 0;
    std::vector<std::uint8_t> page_buffer_;
    std::size_t byte_index_ = 0;
    // Fixed while a page moves: the control value that closes it and the
    // control bit whose rising edge moves a byte.
    std::uint8_t page_end_ = 0;
    std::uint8_t pulse_bit_ = 0;
    std::uint8_t on_lines_ = 0xFF;
    std::uint8_t before_on_lines_ = 0xFF;
    std::uint8_t last_latched_ = 0xFF;
    std::vector<std::uint8_t> block_buffer_;  // block write collecting its pages
    bool block_dirty_ = false;
};

}  // namespace sim
