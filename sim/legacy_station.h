#pragma once
// Firmware model of the older player's docking station on a parallel port.
//
// The lines: the station answers on status bit 3 (its handshake line) and
// shows nibbles on status bits 4 to 7 (SELECT = nibble bit 3, PAPER END = bit
// 2, nACK = bit 1, BUSY = bit 0, which the port inverts on the way in). The PC
// drives its handshake on control bit 0 (the strobe) and sets control bit 2
// while it listens. At rest the handshake line is the inverse of the strobe,
// and the nibble lines show 8 (SELECT alone, "ready").
//
// What it speaks:
//   - a control write without a data write before it, with bit 2 clear and the
//     strobe high, starts a ready handshake and abandons whatever was running
//     (the one exception: the strobe rising again right after it fell, which
//     ends the handshake); the falling strobe of the handshake may take the
//     station a while to answer (wake_ms);
//   - a byte from the PC is a data write followed by a strobe toggle, taken by
//     bringing the handshake line back to rest;
//   - a reply goes out low nibble first: the station shows a nibble and moves
//     its handshake line off rest; the PC's strobe toggle takes it. The first
//     nibble of a reply waits until the PC has turned to listening (a control
//     write with bit 2 set and no toggle);
//   - commands: 0x10 commit, 0x20 read block (2 bytes), 0x40 write block (2
//     bytes, then 32768 data bytes and a 12-byte neighbour trailer from the PC),
//     0x80 play (1 byte), 0x90 status (three bytes: fitted memory units as
//     pairs of bank bits, version high, version low). Block numbers travel low
//     byte first. A block write lands when its trailer is complete.
//
// Exchanges are counted from 1 by the ready handshakes that start them; the
// scripted faults name an exchange and a point in it.

#include "clock/clock.h"
#include "legacy_media.h"
#include "port_device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace sim {

enum class HoldPoint {
    ready_select,  // the "ready" nibble at the start of the handshake
    ready_raise,   // the answer to the falling strobe
    ready_lower,   // the answer to the strobe rising again
    byte_ack,      // taking byte `index` of the exchange (1 is the command byte)
    nibble,        // showing nibble `index` of the exchange's replies
};

// The lines freeze at a point: the nibble lines show `nibble` and the
// handshake line stays where it is. With `ms` the station carries on after
// that many milliseconds; without, it stays frozen through `readies` ready
// handshakes and answers again from the next one.
struct LineHold {
    std::uint64_t exchange = 1;
    HoldPoint point = HoldPoint::ready_select;
    std::uint32_t index = 1;
    std::uint8_t nibble = 8;
    std::uint32_t ms = 0;
    std::uint32_t readies = 1;
};

// The reply (or, for block commands, the closing byte) of an exchange goes out
// as `value` whatever the station meant to say.
struct ReplySwap {
    std::uint64_t exchange = 1;
    bool closing = false;
    std::uint8_t value = 0;
};

// Power fails during the n-th block write (from 1): with a torn store the
// first `slices_landed` of the block's four slices reach the flash, and of
// the next slice its first `bytes_landed` bytes (a page cut part-way through
// its programming), otherwise none of it; the station then stays dark.
struct PowerCut {
    std::uint64_t write = 1;
    std::uint16_t slices_landed = 0;
    std::size_t bytes_landed = 0;
};

struct LegacyStationOptions {
    bool player_docked = true;     // without the player, commands are refused
    std::uint32_t wake_ms = 0;     // answering the ready handshake's falling strobe
    std::vector<LineHold> holds;
    std::vector<ReplySwap> swaps;
    std::set<std::uint16_t> defective_before;  // writes answered 0x41 at once
    std::set<std::uint16_t> defective_after;   // writes answered 0x41 after the data
    std::map<std::uint16_t, std::size_t> weak;  // block -> byte that does not keep its value
    // Block write commands (counted from 1) refused with the "no player"
    // reply before any data, as a station losing its player mid-way does.
    std::set<std::uint64_t> refused_writes;
    bool torn_writes = false;      // a block lands slice by slice
    std::optional<PowerCut> power_cut;
    // Each block write or read takes this many real milliseconds (to watch a copy).
    std::uint32_t block_write_ms = 0;
    std::uint32_t block_read_ms = 0;
    // Told the count of block writes so far each time a block lands, on the
    // thread driving the station, before the PC hears the write is done: a
    // test changes the PC's world at a fixed point of a copy.
    std::function<void(std::uint64_t)> after_block_write;
};

class LegacyStation final : public PortDevice {
public:
    LegacyStation(std::shared_ptr<NandStore> store, platform::Clock& clock, LegacyStationOptions options = {});

    void on_data_write(std::uint8_t value, LineTiming timing) override;
    void on_control_write(std::uint8_t value, LineTiming timing) override;
    std::uint8_t read_status(LineTiming timing) override;
    std::uint8_t read_data(LineTiming timing) override;

    // The same firmware driven a byte at a time, without the lines (and so
    // without the line holds): for runs of many whole commands where the line
    // protocol is not what is under test. A ready handshake starts an
    // exchange; false when the station is dark.
    bool begin_exchange();
    // Bytes from the PC: how many the station took (it stops taking when it
    // has a reply to give, or takes none at all).
    std::size_t put_bytes(std::span<const std::uint8_t> bytes);
    // The next bytes of the station's reply: how many it had to give.
    std::size_t get_bytes(std::span<std::uint8_t> bytes);

    NandStore& store() { return *store_; }
    NandStore* medium() override { return store_.get(); }
    LegacyStationOptions& options() { return options_; }
    // Banks seen now: the fitted ones that are still plugged in.
    std::uint8_t banks() const { return banks_; }
    // Pulls or plugs memory clips; banks the store lacks stay absent.
    void set_banks(std::uint8_t banks) { banks_ = banks & fitted_banks(store_->layout()); }
    std::uint16_t version() const { return store_->layout().station_version; }

    // Command bytes with their arguments, one list per exchange that sent a
    // command (data and trailer of a write are not part of it).
    const std::vector<std::vector<std::uint8_t>>& commands() const { return commands_; }
    std::uint64_t exchanges() const { return exchanges_; }
    std::uint64_t commits() const { return commits_; }
    std::uint64_t block_writes() const { return block_writes_; }
    // Block write commands heard, refused or not.
    std::uint64_t write_commands() const { return write_commands_; }
    const std::vector<std::uint8_t>& plays() const { return plays_; }
    bool dark() const { return dark_; }
    // Power back after a cut: the station starts afresh, waiting for a ready
    // handshake, with the flash as the cut left it and no cut pending.
    void restore_power();

private:
    enum class Phase { resting, ready_armed, ready_low, listening, taking_block, talking };
    struct Deferred {
        bool active = false;
        bool forever = false;
        std::uint32_t since = 0;
        std::uint32_t ms = 0;
        std::uint32_t readies_left = 0;
        bool hs = false;
        std::uint8_t nibble = 8;
        std::uint8_t shown_nibble = 8;
    };
    // Which bytes of a reply are the reply byte and which the closing byte.
    enum class Shape { reply_only, reply_and_closing, closing_only };

    void start_ready();
    void take_byte(std::uint8_t byte);
    void execute_command();
    void finish_block_write();
    void reply(std::vector<std::uint8_t> bytes, Phase after, Shape shape);
    void present_next();
    void change_lines(bool hs, std::uint8_t nibble, HoldPoint point, std::uint32_t index, std::uint32_t extra_ms = 0);
    const LineHold* hold_at(HoldPoint point, std::uint32_t index) const;
    bool block_present(std::uint16_t block) const;
    void land_block(std::uint16_t block, const std::vector<std::uint8_t>& content, std::uint16_t slices,
                    std::size_t bytes_more = 0);

    std::shared_ptr<NandStore> store_;
    platform::Clock& clock_;
    LegacyStationOptions options_;
    std::uint8_t banks_;

    // Lines.
    bool strobe_ = false;
    bool data_pending_ = false;
    std::uint8_t data_latch_ = 0;
    bool hs_ = true;
    std::uint8_t nibble_ = 8;
    Deferred deferred_;
    bool dark_ = false;

    // The running exchange.
    Phase phase_ = Phase::resting;
    std::uint64_t exchanges_ = 0;
    std::uint32_t bytes_taken_ = 0;
    std::uint32_t nibbles_shown_ = 0;
    std::vector<std::uint8_t> command_;
    std::vector<std::uint8_t> out_;
    std::size_t out_pos_ = 0;
    bool high_nibble_ = false;
    bool presenting_ = false;
    Phase after_talking_ = Phase::resting;
    std::uint16_t write_block_ = 0;
    std::vector<std::uint8_t> incoming_;

    std::vector<std::vector<std::uint8_t>> commands_;
    std::uint64_t commits_ = 0;
    std::uint64_t block_writes_ = 0;
    std::uint64_t write_commands_ = 0;
    std::vector<std::uint8_t> plays_;
};

}  // namespace sim
