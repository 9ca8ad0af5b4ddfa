/*
 * Plays the docking station's side of the line protocol as a state machine stepped by the PC's
 * port writes. Data writes only latch a byte; the control write after them decides whether it is a
 * ready handshake, a byte sent or a nibble taken. Complete commands run at once against the block
 * store and queue a reply, which then leaves nibble by nibble. Line changes pass through
 * change_lines, where scripted holds can delay them until a later status read. begin_exchange,
 * put_bytes and get_bytes drive the same command code without the lines.
 */
#include "legacy_station.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sim {
namespace {

constexpr std::uint8_t cmd_commit = 0x10;
constexpr std::uint8_t cmd_read = 0x20;
constexpr std::uint8_t cmd_write = 0x40;
constexpr std::uint8_t cmd_play = 0x80;
constexpr std::uint8_t cmd_status = 0x90;
constexpr std::uint8_t ready_nibble = 8;  // SELECT alone
constexpr std::uint8_t control_listening = 0x04;
// Lines nobody drives: what a port without a station reads.
constexpr std::uint8_t floating_status = 0x7F;

// An unknown command counts as having no arguments, so it is executed and answered right after its
// first byte.
std::size_t argument_bytes(std::uint8_t command) {
    switch (command) {
        case cmd_read:
        case cmd_write: return 2;
        case cmd_play: return 1;
        default: return 0;
    }
}

// Without the player the station refuses every command with its "no player" reply.
std::uint8_t no_player_reply(std::uint8_t command) {
    // Status and play answer 0x91 and 0x81 here; the others add 2, as in 0x42 for a write, because
    // their reply plus 1 already means a failed block.
    if (command == cmd_status || command == cmd_play) return static_cast<std::uint8_t>(command + 1);
    return static_cast<std::uint8_t>(command + 2);
}

// At rest with the strobe low and nibble 8 this gives 0x9F; with the handshake line low it gives
// 0x97.
std::uint8_t status_of(bool handshake, std::uint8_t nibble) {
    std::uint8_t s = 0x07;  // the unused low lines float high
    if (handshake) s |= 0x08;
    if (nibble & 8) s |= 0x10;
    if (nibble & 4) s |= 0x20;
    if (nibble & 2) s |= 0x40;
    if ((nibble & 1) == 0) s |= 0x80;  // BUSY low reads as 1 through the port's inverter
    return s;
}

}  // namespace

// banks_ is computed from store_, so store_ must stay declared before it. The clock is held by
// reference and must outlive the station.
LegacyStation::LegacyStation(std::shared_ptr<NandStore> store, platform::Clock& clock, LegacyStationOptions options)
    : store_(std::move(store)), clock_(clock), options_(std::move(options)), banks_(fitted_banks(store_->layout())) {
    if (store_->layout().kind != PlayerKind::legacy) throw ImageError("a docking station needs a legacy player image");
}

std::uint8_t LegacyStation::read_data(LineTiming) { return 0xFF; }

// The flag, not the value, marks a new byte, so sending the same value twice still counts as two
// bytes.
void LegacyStation::on_data_write(std::uint8_t value, LineTiming) {
    data_latch_ = value;
    data_pending_ = true;
}

// A deferred change takes effect only here, when a read finds its time has passed. The PC
// therefore has to poll for the answer before its next step, since on_control_write ignores other
// writes while a change is pending.
std::uint8_t LegacyStation::read_status(LineTiming) {
    if (dark_) return floating_status;
    if (deferred_.active) {
        if (deferred_.forever || clock_.tick_ms() - deferred_.since < deferred_.ms) {
            return status_of(hs_, deferred_.shown_nibble);
        }
        deferred_.active = false;
        hs_ = deferred_.hs;
        nibble_ = deferred_.nibble;
    }
    return status_of(hs_, nibble_);
}

void LegacyStation::on_control_write(std::uint8_t value, LineTiming) {
    const bool was_high = strobe_;
    strobe_ = (value & 0x01) != 0;
    const bool toggled = was_high != strobe_;
    const bool had_data = data_pending_;
    // Any control write uses up the latched byte, even one that does not toggle the strobe; such a
    // byte is lost. The strobe is tracked before the dark check so that restore_power finds its
    // real level.
    data_pending_ = false;
    if (dark_) return;
    const bool listening = (value & control_listening) != 0;

    // No toggle is required here: the strobe may already be high when the PC asks for a new
    // exchange.
    if (!had_data && !listening && strobe_) {
        if (deferred_.active) {
            // An endless hold swallows these writes first: with readies_left at 2, one lowers it
            // to 1 and the next starts an exchange. A timed hold is dropped at once.
            if (deferred_.forever && deferred_.readies_left > 1) {
                --deferred_.readies_left;
                return;
            }
            deferred_.active = false;
            start_ready();
        } else if (phase_ == Phase::ready_low) {
            phase_ = Phase::listening;
            change_lines(false, ready_nibble, HoldPoint::ready_lower, 0);
        } else {
            start_ready();
        }
        return;
    }
    if (deferred_.active) return;  // frozen: nothing the PC does is answered
    // The strobe must be low by now, since the branch above returned for a high one.
    if (!had_data && !listening && toggled && phase_ == Phase::ready_armed) {
        phase_ = Phase::ready_low;
        change_lines(true, ready_nibble, HoldPoint::ready_raise, 0, options_.wake_ms);
        return;
    }
    if (had_data) {
        // A command byte needs bit 2 clear, while block data is taken whatever bit 2 says.
        const bool takes = (phase_ == Phase::listening && !listening) || phase_ == Phase::taking_block;
        if (toggled && takes) take_byte(data_latch_);
        return;
    }
    if (listening && phase_ == Phase::talking) {
        // Two cases move on: a nibble is showing and the strobe toggled, or none is showing and it
        // did not. A repeated write without a toggle thus cannot skip a nibble.
        if (presenting_ == toggled) {  // a taken nibble, or the PC turning to listen
            presenting_ = false;
            present_next();
        }
        return;
    }
    // With no nibble on show the handshake line simply follows the inverse of the strobe.
    if (!presenting_) hs_ = !strobe_;
}

// Abandons the running exchange, including a partly received block, of which nothing has reached
// the store yet. The count goes up before change_lines so that holds for the new exchange match
// its first step.
void LegacyStation::start_ready() {
    ++exchanges_;
    phase_ = Phase::ready_armed;
    bytes_taken_ = 0;
    nibbles_shown_ = 0;
    command_.clear();
    out_.clear();
    out_pos_ = 0;
    high_nibble_ = false;
    presenting_ = false;
    incoming_.clear();
    change_lines(!strobe_, ready_nibble, HoldPoint::ready_select, 0);
}

// The first matching hold in list order wins. The index matters only for bytes and nibbles, as
// each handshake step has its own point.
const LineHold* LegacyStation::hold_at(HoldPoint point, std::uint32_t index) const {
    for (const LineHold& hold : options_.holds) {
        if (hold.exchange != exchanges_ || hold.point != point) continue;
        const bool counted = point == HoldPoint::byte_ack || point == HoldPoint::nibble;
        if (!counted || hold.index == index) return &hold;
    }
    return nullptr;
}

// Sets the lines at once, or records the change for read_status to apply later. Until then hs_
// keeps its old level, so the PC sees no answer.
void LegacyStation::change_lines(bool hs, std::uint8_t nibble, HoldPoint point, std::uint32_t index,
                                 std::uint32_t extra_ms) {
    const LineHold* hold = hold_at(point, index);
    if (hold == nullptr && extra_ms == 0) {
        hs_ = hs;
        nibble_ = nibble;
        return;
    }
    deferred_ = Deferred{};
    deferred_.active = true;
    // A hold with ms 0 has no time limit, even when extra_ms is given.
    deferred_.forever = hold != nullptr && hold->ms == 0;
    deferred_.since = clock_.tick_ms();
    // The waits overlap rather than add up: a wake of 500 ms with a hold of 200 ms takes 500 ms.
    deferred_.ms = std::max(extra_ms, hold != nullptr ? hold->ms : 0u);
    deferred_.readies_left = hold != nullptr ? hold->readies : 0;
    deferred_.hs = hs;
    deferred_.nibble = nibble;
    deferred_.shown_nibble = hold != nullptr ? hold->nibble : nibble_;
}

// Acknowledges the byte before acting on it. A hold on the acknowledgement hides it from the PC
// but does not stop the command from running. The count covers the whole exchange, so in a block
// write byte 4 is the first data byte.
void LegacyStation::take_byte(std::uint8_t byte) {
    ++bytes_taken_;
    change_lines(!strobe_, ready_nibble, HoldPoint::byte_ack, bytes_taken_);
    if (phase_ == Phase::taking_block) {
        incoming_.push_back(byte);
        if (incoming_.size() == legacy_stored_bytes) finish_block_write();
        return;
    }
    command_.push_back(byte);
    // Checked after each byte, so a read runs on its third byte and a status request on its first.
    if (command_.size() == 1 + argument_bytes(command_[0])) execute_command();
}

// The store may hold banks that set_banks has unplugged, so both are asked. Block 700 lies in bank
// 2 and needs bit 2 of banks_.
bool LegacyStation::block_present(std::uint16_t block) const {
    return block < legacy_blocks && (banks_ >> (block / legacy_blocks_per_bank) & 1) != 0 && store_->exists(block);
}

void LegacyStation::execute_command() {
    // Logged before any check, so refused commands appear too.
    commands_.push_back(command_);
    const std::uint8_t command = command_[0];
    if (!options_.player_docked) {
        reply({no_player_reply(command)}, Phase::resting, Shape::reply_only);
        return;
    }
    // Low byte first: BC 02 is block 0x02BC, or 700.
    const std::uint16_t block = command_.size() >= 3 ? static_cast<std::uint16_t>(command_[1] | command_[2] << 8) : 0;
    switch (command) {
        case cmd_status: {
            const std::uint16_t v = version();
            reply({cmd_status, banks_, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}, Phase::resting,
                  Shape::reply_only);
            return;
        }
        case cmd_commit:
            ++commits_;
            reply({cmd_commit}, Phase::resting, Shape::reply_only);
            return;
        case cmd_play:
            plays_.push_back(command_[1]);
            reply({cmd_play}, Phase::resting, Shape::reply_only);
            return;
        case cmd_read: {
            if (!block_present(block)) {
                reply({cmd_read + 1}, Phase::resting, Shape::reply_only);
                return;
            }
            // This sleeps in real time on the calling thread and does not go through clock_.
            if (options_.block_read_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.block_read_ms));
            // The reply byte, the block's data (read with its trailer, which is then cut off), the closing byte.
            std::vector<std::uint8_t> bytes(1 + store_->block_bytes());
            bytes.front() = cmd_read;
            store_->read_block(block, std::span(bytes).subspan(1));
            // The finished reply has 1 + 32768 + 1 = 32770 bytes.
            bytes.resize(1 + legacy_block_bytes);
            bytes.push_back(cmd_read);
            reply(std::move(bytes), Phase::resting, Shape::reply_and_closing);
            return;
        }
        case cmd_write:
            // The counter moves before the lookup, so refused commands use up a number too. Writes
            // turned away for a missing player above are not counted.
            if (options_.refused_writes.count(++write_commands_) != 0) {
                reply({no_player_reply(cmd_write)}, Phase::resting, Shape::reply_only);
                return;
            }
            // An absent bank cannot take the block any more than a defective one.
            if (!block_present(block) || store_->is_bad(block) || options_.defective_before.count(block) != 0) {
                reply({cmd_write + 1}, Phase::resting, Shape::reply_only);
                return;
            }
            write_block_ = block;
            incoming_.clear();
            incoming_.reserve(legacy_stored_bytes);
            // Data is accepted only once the PC has read this reply, because the phase changes
            // when the reply ends.
            reply({cmd_write}, Phase::taking_block, Shape::reply_only);
            return;
        default:
            reply({static_cast<std::uint8_t>(command + 1)}, Phase::resting, Shape::reply_only);
            return;
    }
}

// The counters and the command log carry on across the cut, so later faults keep their numbering.
// The strobe belongs to the PC and is left as it is; the handshake line is set to match it.
void LegacyStation::restore_power() {
    options_.power_cut.reset();
    dark_ = false;
    deferred_ = {};
    phase_ = Phase::resting;
    data_pending_ = false;
    presenting_ = false;
    hs_ = !strobe_;
    nibble_ = 8;
}

// Runs when the last trailer byte is in. Each complete block counts here, even one that then fails
// or is cut off.
void LegacyStation::finish_block_write() {
    ++block_writes_;
    if (options_.block_write_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.block_write_ms));
    if (options_.power_cut && options_.power_cut->write == block_writes_) {
        // Without torn writes a cut block leaves the store untouched. No closing byte is queued
        // either way.
        if (options_.torn_writes) {
            land_block(write_block_, incoming_, options_.power_cut->slices_landed, options_.power_cut->bytes_landed);
        }
        dark_ = true;
        return;
    }
    std::uint8_t closing = cmd_write;
    // A block that fails after its data is not written, so its old content stays.
    if (options_.defective_after.count(write_block_) != 0) {
        closing = cmd_write + 1;
    } else {
        const auto weak = options_.weak.find(write_block_);
        // The byte is inverted before landing, 0x5A becoming 0xA5, yet the closing byte still
        // reports success, so only reading back shows it. Offsets in the trailer are ignored.
        if (weak != options_.weak.end() && weak->second < legacy_block_bytes) {
            incoming_[weak->second] = static_cast<std::uint8_t>(~incoming_[weak->second]);
        }
        land_block(write_block_, incoming_, legacy_slices);
        if (options_.after_block_write) options_.after_block_write(block_writes_);
    }
    reply({closing}, Phase::resting, Shape::closing_only);
}

// Without torn writes a block lands whole or not at all. With them, slices 2 and bytes_more 100
// store the first 16390 bytes, then 100 bytes of slice 2, and leave slice 3 as it was.
void LegacyStation::land_block(std::uint16_t block, const std::vector<std::uint8_t>& content, std::uint16_t slices,
                               std::size_t bytes_more) {
    if (!options_.torn_writes) {
        if (slices == legacy_slices) store_->write_block(block, content);
        return;
    }
    const std::size_t slice_bytes = store_->page_bytes();
    for (std::uint16_t slice = 0; slice < slices && slice < legacy_slices; ++slice) {
        store_->write_page(block, slice, std::span(content).subspan(slice * slice_bytes, slice_bytes));
    }
    if (slices >= legacy_slices || bytes_more == 0) return;
    // The slice being programmed when the power went: its first bytes new, the rest as they were.
    std::vector<std::uint8_t> page(slice_bytes);
    // The old page is read first because write_page is given a full slice.
    store_->read_page(block, slices, page);
    // A larger count is cut to one slice and never spills into the next.
    const std::size_t landed = std::min(bytes_more, slice_bytes);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(slices * slice_bytes), landed, page.begin());
    store_->write_page(block, slices, page);
}

// Skips the falling and rising strobe and goes straight to listening. A hold may still be recorded
// on the way, but put_bytes and get_bytes do not look at it.
bool LegacyStation::begin_exchange() {
    if (dark_) return false;
    start_ready();
    phase_ = Phase::listening;
    return true;
}

std::size_t LegacyStation::put_bytes(std::span<const std::uint8_t> bytes) {
    std::size_t taken = 0;
    while (taken < bytes.size() && !dark_) {
        if (phase_ == Phase::taking_block) {
            // A block's data goes in whole; only its last byte goes through take_byte.
            const std::size_t room = legacy_stored_bytes - incoming_.size() - 1;
            const std::size_t run = std::min(room, bytes.size() - taken);
            incoming_.insert(incoming_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken),
                             bytes.begin() + static_cast<std::ptrdiff_t>(taken + run));
            bytes_taken_ += static_cast<std::uint32_t>(run);
            taken += run;
            // The input ended inside the block; the next call continues from incoming_.
            if (taken == bytes.size()) break;
        } else if (phase_ != Phase::listening) {
            break;
        }
        // Command bytes go singly, because the one that completes a command changes the phase and
        // ends the loop.
        take_byte(bytes[taken++]);
    }
    return taken;
}

std::size_t LegacyStation::get_bytes(std::span<std::uint8_t> bytes) {
    if (dark_ || phase_ != Phase::talking) return 0;
    const std::size_t given = std::min(bytes.size(), out_.size() - out_pos_);
    std::copy_n(out_.begin() + static_cast<std::ptrdiff_t>(out_pos_), given, bytes.begin());
    out_pos_ += given;
    // A write command's reply must be read to its end before put_bytes accepts the block's data.
    if (out_pos_ == out_.size()) present_next();  // the reply is over: back to what follows it
    return given;
}

// Queues the bytes, at least one, without showing anything; the first nibble waits for the PC to
// listen. A swap changes only what is said: a write whose reply is replaced still goes on to take
// its block.
void LegacyStation::reply(std::vector<std::uint8_t> bytes, Phase after, Shape shape) {
    for (const ReplySwap& swap : options_.swaps) {
        if (swap.exchange != exchanges_) continue;
        if (!swap.closing && shape != Shape::closing_only) bytes.front() = swap.value;
        if (swap.closing && shape != Shape::reply_only) bytes.back() = swap.value;
    }
    out_ = std::move(bytes);
    out_pos_ = 0;
    high_nibble_ = false;
    presenting_ = false;
    after_talking_ = after;
    phase_ = Phase::talking;
}

void LegacyStation::present_next() {
    // Reached only after the PC has taken the last nibble. Its toggle has already made hs_ the
    // inverse of the strobe, so only the nibble lines need resetting.
    if (out_pos_ >= out_.size()) {
        out_.clear();
        out_pos_ = 0;
        phase_ = after_talking_;
        nibble_ = ready_nibble;
        return;
    }
    const std::uint8_t byte = out_[out_pos_];
    // 0x41 goes out as 1, then 4; the position moves on with the high nibble.
    const std::uint8_t nibble = high_nibble_ ? byte >> 4 : byte & 0x0F;
    if (high_nibble_) ++out_pos_;
    high_nibble_ = !high_nibble_;
    presenting_ = true;
    ++nibbles_shown_;
    // Matching the strobe puts the handshake line off rest, which tells the PC a nibble is ready.
    change_lines(strobe_, nibble, HoldPoint::nibble, nibbles_shown_);
}

}  // namespace sim
