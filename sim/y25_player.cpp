/*
 * Acts out the player's end of the parallel-port protocol on top of a NandStore. Control changes
 * clock in the bytes of a command frame; execute_frame decodes it and sets the phase, and later
 * control values go to the handler of that phase. start_page and finish_page enclose the byte
 * stream of each page, which passes through page_buffer_. Answers are queued as status steps, and
 * read_status takes one per read, so the queue advances only while the PC polls. The
 * start-of-frame control value drops whatever was under way, a frozen state included.
 */
#include "y25_player.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <string_view>
#include <utility>

namespace sim {
namespace {

// A frame is the start byte, an opcode, its arguments and the end byte. Erasing block 0x0123 is 05
// 49 01 23 04.
constexpr std::uint8_t frame_start = 0x05;
constexpr std::uint8_t frame_end = 0x04;
constexpr std::uint8_t op_read_block = 0x47;
constexpr std::uint8_t op_write_block = 0x4A;
constexpr std::uint8_t op_page = 0x45;
constexpr std::uint8_t op_erase = 0x49;
constexpr std::uint8_t op_format_y25 = 0x43;
constexpr std::uint8_t op_format_y35 = 0x63;
// Control values as the player reads them off the port (those of the byte
// path are in the header). Kept here, apart from the library's own names, so the player is a second reading of the
// protocol and not a copy of the side under test.
constexpr std::uint8_t read_request = 0xE4;  // also ends a command
// A page is asked for with the request value and started with the go value; the request value seen
// again closes it.
constexpr std::uint8_t read_go = 0xE0;
constexpr std::uint8_t write_request = 0xC4;
constexpr std::uint8_t write_go = 0xC0;
// This ends write commands too: between the pages of a write, 0xC0 starts the next page and 0xE4
// ends the command.
constexpr std::uint8_t end_of_command = read_request;

// Length of the whole frame, start and end bytes included; 0 for an unknown opcode, on which
// clock_byte drops the frame.
std::size_t frame_length(std::uint8_t opcode) {
    switch (opcode) {
        case op_read_block:
        case op_write_block:
        case op_erase:
            return 5;
        case op_page:
            return 6;
        case op_format_y25:
        case op_format_y35:
            return 3;
        default:
            return 0;
    }
}

// Takes both cases, so a link block counts as well as the image and data blocks. A mark of 0x00
// does not match, as the view leaves out the literal's terminator.
bool is_file_mark(std::uint8_t mark) {
    return std::string_view("DEMPTdempt").find(static_cast<char>(mark)) != std::string_view::npos;
}

}  // namespace

std::optional<WriteModel> write_model_named(std::string_view name) {
    if (name == "atomic") return WriteModel::atomic;
    if (name == "pages") return WriteModel::pages;
    if (name == "erase-first") return WriteModel::erase_first;
    return std::nullopt;
}

// The page buffer is sized through store_, because the parameter has been moved from by then;
// store_ must therefore be declared ahead of page_buffer_.
Y25Player::Y25Player(std::shared_ptr<NandStore> store, Y25PlayerOptions options)
    : store_(std::move(store)), options_(std::move(options)), page_buffer_(store_->page_bytes()) {}

// Replaces steps the PC has not read yet, while show_repeated adds behind them. The status itself
// changes only at the next read.
void Y25Player::show(std::initializer_list<std::uint8_t> steps) {
    pending_status_.assign(steps.begin(), steps.end());
}

void Y25Player::show_repeated(std::uint8_t value, std::uint32_t count) {
    pending_status_.insert(pending_status_.end(), count, value);
}

std::uint8_t Y25Player::read_status(LineTiming) {
    if (!frozen_ && !pending_status_.empty()) {
        // Steps are counted across frames, as start_frame does not reset the count. A step that
        // stalls is not shown: the old status stays until a new frame begins.
        const std::uint64_t step = ++steps_;
        if (options_.stall_at_steps.count(step) != 0 || step >= options_.stuck_from_step) {
            frozen_ = true;
        } else {
            status_ = pending_status_.front();
            pending_status_.pop_front();
        }
    }
    return status_;
}

std::uint8_t Y25Player::handshake_c1() const { return direction_ == Direction::write ? write_request : read_request; }
std::uint8_t Y25Player::handshake_c2() const { return direction_ == Direction::write ? write_go : read_go; }

void Y25Player::start_frame() {
    // An unfinished block write is dropped: the flash keeps its old content.
    phase_ = Phase::idle;
    frozen_ = false;
    frame_.clear();
    pending_status_.clear();
    // Set directly and not queued, so the very next read sees it without using up a step.
    status_ = 0x40;
    block_dirty_ = false;
    direction_ = Direction::undecided;
}

void Y25Player::on_byte_pulse(std::uint8_t before, std::uint8_t value) {
    // Under erase_first a page of a block is written as soon as its last byte has moved, without
    // waiting for the page to be closed. finish_page tests the same byte count so as not to write
    // it twice.
    if (move_byte(before, value) && byte_index_ == page_buffer_.size() && !single_page_ &&
        options_.write_model == WriteModel::erase_first) {
        land_page();
    }
}

void Y25Player::on_control_change(std::uint8_t before, std::uint8_t value) {
    // Tested ahead of frozen_, since a new frame is the way out of a stall.
    if (value == control_start_frame) {
        start_frame();
        return;
    }
    if (frozen_) return;
    // The byte is taken on the change from strobe to latch, from the data lines as last written.
    // This comes before the streaming test, so it holds in every phase.
    if (before == control_byte_strobe && value == control_byte_latch) {
        clock_byte(data_latch_);
        return;
    }
    if (streaming()) {
        if (value == page_end_) {
            finish_page();
        } else {
            on_byte_pulse(before, value);
        }
        return;
    }

    switch (phase_) {
        case Phase::idle:
            break;
        case Phase::command_ready:
            on_first_request(value);
            break;
        case Phase::page_armed:
        case Phase::between_pages:
            on_page_go(value);
            break;
        case Phase::data_out:
        case Phase::data_in:
            break;  // taken above
        case Phase::last_page_done:
            if (value == end_of_command) end_command();
            break;
        case Phase::format_ready:
        case Phase::format_armed:
        case Phase::format_started:
            on_format_step(value);
            break;
    }
}

// The first page request of a command; a page command learns its direction
// from it.
void Y25Player::on_first_request(std::uint8_t value) {
    // Must run before the comparison below, which depends on the direction: 0xC4 first makes a
    // page command a write, and only then is 0xC4 the request it waits for.
    if (direction_ == Direction::undecided && (value == read_request || value == write_request)) {
        direction_ = value == write_request ? Direction::write : Direction::read;
    }
    if (value == handshake_c1()) {
        show({0x00});
        phase_ = Phase::page_armed;
    }
}

// A page armed or just finished: c2 starts the next page; between pages the
// end of the command may come instead.
void Y25Player::on_page_go(std::uint8_t value) {
    if (value == handshake_c2()) {
        start_page();
    } else if (phase_ == Phase::between_pages && value == end_of_command) {
        end_command();
    }
}

// A format runs the read handshake; its last step starts the work.
void Y25Player::on_format_step(std::uint8_t value) {
    // The values must come as 0xE4, 0xE0, 0xE4; any other value leaves the phase as it is. Nothing
    // is erased before the third.
    if (phase_ == Phase::format_ready && value == read_request) {
        show({0x00});
        phase_ = Phase::format_armed;
    } else if (phase_ == Phase::format_armed && value == read_go) {
        show({0x80});
        phase_ = Phase::format_started;
    } else if (phase_ == Phase::format_started && value == read_request) {
        format_media();
    }
}

void Y25Player::clock_byte(std::uint8_t byte) {
    // Bytes below the set attempt are lost without an answer: with 3, the first two are ignored
    // and the third is taken.
    if (++bytes_clocked_ < options_.answer_from_attempt) return;
    // Queued before the frame is carried out, so the busy steps of an erase line up behind this
    // answer to its last byte. Bytes that get dropped are answered too.
    show({0x40, 0xC0, 0x00});
    if (frame_.empty() && byte != frame_start) return;
    frame_.push_back(byte);
    if (frame_.size() < 2) return;
    const std::size_t length = frame_length(frame_[1]);
    if (length == 0) {
        frame_.clear();
    } else if (frame_.size() == length) {
        // A frame with a wrong end byte is dropped without effect, and the next one starts afresh.
        if (frame_.back() == frame_end) execute_frame();
        frame_.clear();
    }
}

void Y25Player::execute_frame() {
    frames_.push_back(frame_);
    const std::uint8_t opcode = frame_[1];
    const bool y35 = store_->layout().kind == PlayerKind::y35;
    // Block number, high byte first. Format frames have only 3 bytes and leave block_ alone.
    if (frame_.size() >= 5) block_ = static_cast<std::uint16_t>((frame_[2] << 8) | frame_[3]);
    switch (opcode) {
        case op_write_block:
            // Refused frames are counted as well, so the numbers in the option refer to all write
            // frames received. In the idle phase the page requests that follow get no answer.
            if (options_.refuse_write_frames.count(++write_frames_) != 0) {
                phase_ = Phase::idle;
                break;
            }
            [[fallthrough]];
        case op_read_block:
            direction_ = opcode == op_read_block ? Direction::read : Direction::write;
            if (direction_ == Direction::read && options_.block_read_ms != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options_.block_read_ms));
            }
            single_page_ = false;
            page_ = 0;
            phase_ = Phase::command_ready;
            break;
        case op_page:
            direction_ = Direction::undecided;
            single_page_ = true;
            page_ = frame_[4];
            phase_ = Phase::command_ready;
            break;
        case op_erase:
            // The flash is erased at once; the busy steps only make the PC poll for it.
            store_->erase_block(block_);
            show_repeated(0x80, options_.erase_busy_polls);
            show_repeated(0x40, 1);
            phase_ = Phase::idle;
            break;
        default:
            // Each model knows only its own format opcode.
            phase_ = (opcode == op_format_y35) == y35 ? Phase::format_ready : Phase::idle;
            break;
    }
}

void Y25Player::start_page() {
    byte_index_ = 0;
    page_end_ = handshake_c1();
    pulse_bit_ = direction_ == Direction::read ? read_pulse_bit : write_pulse_bit;
    // The move to the next block waits until another page is really started. With 32 pages to a
    // block, page_ is 32 after the last one, and the next go makes it page 0 of the following
    // block.
    if (!single_page_ && page_ >= store_->pages_per_block()) {
        page_ = 0;
        ++block_;
    }
    if (direction_ == Direction::read) {
        store_->read_page(block_, page_, page_buffer_);
        on_lines_ = before_on_lines_ = 0xFF;
        phase_ = Phase::data_out;
    } else {
        std::fill(page_buffer_.begin(), page_buffer_.end(), std::uint8_t{0xFF});
        if (!single_page_ && !block_dirty_) {
            // At the first page of a block write the buffer takes on the flash's present content,
            // so pages never sent keep it when the block is programmed. Under erase_first the
            // erase comes before the read, so those pages are erased ones.
            block_buffer_.resize(store_->block_bytes());
            if (options_.write_model == WriteModel::erase_first && page_ == 0) store_->erase_block(block_);
            store_->read_block(block_, block_buffer_);
        }
        phase_ = Phase::data_in;
    }
    // With 2 busy polls the PC reads 0x00, 0x00 and then 0x80, after any steps still unread.
    show_repeated(0x00, options_.page_busy_polls);
    show_repeated(0x80, 1);
}

void Y25Player::finish_page() {
    if (direction_ == Direction::write) {
        // Bytes the player missed leave the tail of the page erased.
        const bool landed_on_last_byte =
            options_.write_model == WriteModel::erase_first && byte_index_ == page_buffer_.size();
        // Single pages are written here under every model. Pages of an atomic block write only
        // gather in block_buffer_ until program_block.
        if (single_page_ || (options_.write_model != WriteModel::atomic && !landed_on_last_byte)) land_page();
        if (!single_page_) {
            std::copy(page_buffer_.begin(), page_buffer_.end(),
                      block_buffer_.begin() + std::ptrdiff_t(std::size_t{page_} * store_->page_bytes()));
            block_dirty_ = true;
            if (page_ + 1u == store_->pages_per_block()) {
                if (options_.write_model == WriteModel::atomic) {
                    program_block();
                } else {
                    // The pages are on the flash already under these models, so only the
                    // programming time is left to spend.
                    pause_for_programming();
                }
                // Makes the next page load the content of its own block, and keeps end_command
                // from programming this block again.
                block_dirty_ = false;
            }
        }
    }
    // Has to follow the write and the copy above, which both use page_ as the page just received.
    ++page_;
    if (single_page_) {
        show({0x40});
        phase_ = Phase::last_page_done;
    } else {
        show({0x40, 0x00});
        phase_ = Phase::between_pages;
    }
}

void Y25Player::end_command() {
    // A block write ended before the block's last page keeps the old content
    // of the pages that were not sent.
    if (block_dirty_ && options_.write_model == WriteModel::atomic) program_block();
    block_dirty_ = false;
    phase_ = Phase::idle;
    pending_status_.clear();
    status_ = 0x40;
}

void Y25Player::program_block() {
    // The delay comes first, so the flash holds the old content until it is over.
    pause_for_programming();
    store_->write_block(block_, block_buffer_);
}

void Y25Player::land_page() { store_->write_page(block_, page_, page_buffer_); }

void Y25Player::pause_for_programming() const {
    if (options_.block_write_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.block_write_ms));
}

void Y25Player::format_media() {
    // The player clears the blocks its map gives to files; the map itself is
    // left for the PC to rewrite.
    const ImageLayout& layout = store_->layout();
    std::vector<std::uint8_t> map(store_->block_bytes());
    // The marks are read into a copy before the first erase, so the loop does not depend on what
    // it erases.
    store_->read_block(layout.media_base, map);
    const std::size_t page_bytes = store_->page_bytes();
    for (std::size_t page = 0; page < 16 && page < layout.pages_per_block; ++page) {
        const std::uint8_t* content = map.data() + page * page_bytes;
        // The two bytes right after a page's 512 marks must hold the chip code, high byte first; a
        // page without it is not taken as part of the map.
        const std::uint16_t code = static_cast<std::uint16_t>((content[512] << 8) | content[513]);
        if (code != layout.chip_code) continue;
        for (std::size_t i = 0; i < 512; ++i) {
            // Entry numbers run on over the pages: mark 5 of page 1 is entry 517 and stands for
            // block media_base + 517. Entries 0 and 1 are never erased, whatever their marks.
            const std::size_t entry = page * 512 + i;
            if (entry >= 2 && is_file_mark(content[i])) {
                store_->erase_block(static_cast<std::uint16_t>(layout.media_base + entry));
            }
        }
    }
    show_repeated(0x80, options_.format_busy_polls);
    show_repeated(0x40, 1);
    phase_ = Phase::idle;
}

}  // namespace sim
