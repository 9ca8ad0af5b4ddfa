/*
 * Runs the byte conversations with the docking station for one device. Once its arguments are
 * checked, a command starts with ready(), which clears the device error and waits for the line;
 * later steps stop at the first failure and leave the reason in last_error, the state they share.
 * The retry variants wrap the plain block calls, and a block write also drops the held directory
 * so that no later lookup returns an outdated copy.
 */
#include "legacy/station_link.h"

#include "errors/error_stores.h"
#include "legacy/connection.h"
#include "legacy/held_directory.h"
#include "port/port_backend.h"

#include <algorithm>

namespace kesta::legacy {
namespace {

constexpr std::uint8_t command_commit = 0x10;
constexpr std::uint8_t command_read = 0x20;
constexpr std::uint8_t command_write = 0x40;
constexpr std::uint8_t command_play = 0x80;
constexpr std::uint32_t retry_pause_ms = 3000;

bool block_in_range(std::uint16_t block) { return block < total_block_numbers; }
// no_block is valid as a neighbour, marking the end of a chain, but never as the block to read or
// write.
bool neighbour_in_range(std::uint16_t block) { return block_in_range(block) || block == no_block; }

}  // namespace

// Spreads the block number over the address bytes. Block 700 gives 00 80 17 00 02 03: 700 * 32
// keeps its low byte 0x80, 700 / 8 = 87 keeps its low six bits 0x17, 700 is below 1024, and it
// lies in the upper 512 of its 1024, so half is 2.
BlockAddress block_address(std::uint16_t block) {
    if (block == no_block) return {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01};
    const std::uint8_t half = (block % 1024) < 512 ? 0 : 2;
    return {0x00, static_cast<std::uint8_t>(block * 32), static_cast<std::uint8_t>((block / 8) & 0x3F),
            static_cast<std::uint8_t>(block < 1024 ? 0 : 1), half, static_cast<std::uint8_t>(half + 1)};
}

StationLink::StationLink(LegacyDevice& device) : device_(device), wire_(wire_at(device.port_base)) {}

bool StationLink::ready() {
    // A leftover error would make the next send report failure and receive refuse to start, so
    // every command has to pass through here first.
    device_.last_error = ERR_NONE;
    std::uint8_t last = 0;
    if (wire_.ready(line_state(), last) == ReadyStep::done) return true;
    classify_stall(last);
    return false;
}

bool StationLink::send(std::span<const std::uint8_t> bytes) {
    const LineResult result = wire_.send(line_state(), bytes, byte_limit_ms);
    if (!result.ok) classify_stall(result.last_status);
    return device_.last_error == ERR_NONE;
}

bool StationLink::receive(std::span<std::uint8_t> bytes) {
    // After a failed step no reply is expected, so waiting would only run into the time limit and
    // replace the real reason with ERR_TIMEOUT.
    if (device_.last_error != ERR_NONE) return false;
    if (!wire_.receive(line_state(), bytes, byte_limit_ms).ok) device_.last_error = ERR_TIMEOUT;
    return device_.last_error == ERR_NONE;
}

void StationLink::classify_stall(std::uint8_t last_status) {
    switch (decode_nibble(last_status)) {
        case 1: case 3: case 5: case 6: case 7:
            device_.last_error = ERR_COMMUNICATION;
            break;
        case 2:
            device_.last_error = ERR_PLAYER_NOT_FOUND;
            break;
        case 4:
            // The station asks for a fresh start; if it does not come back, the player is gone.
            device_.last_error = ERR_TIMEOUT;
            if (!ready_in_port(device_.port_base)) device_.last_error = ERR_PLAYER_NOT_FOUND;
            break;
        default:
            device_.last_error = ERR_TIMEOUT;
            break;
    }
}

// The station echoes the command, then sends three status bytes and ends its reply. Zero stands
// for failure, with the reason in last_error; on success the version is also stored in the device.
std::uint32_t StationLink::query_status() {
    if (!ready()) return 0;
    const std::uint8_t command = command_status;
    std::uint8_t reply = 0;
    if (!send({&command, 1}) || !receive({&reply, 1})) return 0;
    if (reply == reply_no_player) {
        device_.last_error = ERR_PLAYER_NOT_FOUND;
        return 0;
    }
    if (reply != command_status) {
        device_.last_error = ERR_COMMUNICATION;
        return 0;
    }
    std::uint8_t s[3] = {};
    if (!receive(s)) return 0;
    if (!wire_.reply_ended(line_state(), byte_limit_ms)) {
        device_.last_error = ERR_COMMUNICATION;
        return 0;
    }
    const StationStatus status = decode_status(s[0], s[1], s[2]);
    device_.version = status.version;
    return status.word();
}

// A zero word is asked for once more. The second query clears the error of the first, so
// last_error describes the last attempt.
std::uint32_t StationLink::status() {
    const std::uint32_t word = query_status();
    return word != 0 ? word : query_status();
}

// Refuses a command the station could not make sense of before any line moves.
bool StationLink::refuse() {
    device_.last_error = ERR_COMMUNICATION;
    return false;
}

bool StationLink::send_command(std::uint8_t command, std::uint16_t block) {
    // The block number goes low byte first: 700 (0x02BC) is sent as BC 02.
    const std::uint8_t frame[3] = {command, static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8)};
    return send(frame);
}

// The reply byte of a block command: `accept` goes on, accept + 1 and + 2
// refuse with their codes, anything else is a garbled line.
bool StationLink::judge_reply(std::uint8_t reply, std::uint8_t accept, std::int16_t refused) {
    if (reply == accept) return true;
    // For a write (0x40), 0x41 gives the code passed as refused and 0x42 means the player is gone.
    device_.last_error = reply == accept + 1 ? refused
                         : reply == accept + 2 ? static_cast<std::int16_t>(ERR_PLAYER_NOT_FOUND)
                                               : static_cast<std::int16_t>(ERR_COMMUNICATION);
    return false;
}

// A closing byte only reports a refusal; any other value lets the block stand.
void StationLink::judge_closing(std::uint8_t closing, std::uint8_t accept, std::int16_t refused) {
    if (closing == accept + 1) device_.last_error = refused;
    if (closing == accept + 2) device_.last_error = ERR_PLAYER_NOT_FOUND;
}

// Makes at most two attempts, with a pause and a status query between them to see that the player
// answers again.
template <class Attempt>
bool StationLink::with_retry(Attempt attempt) {
    if (attempt()) return true;
    // The station has refused the block itself, so repeating the command would only cost the
    // pause.
    if (device_.last_error == ERR_BAD_BLOCK) return false;
    wire_.clock().sleep_ms(retry_pause_ms);
    // Taken before status(), which clears last_error. If the player does not answer, the shared
    // store gets this first reason while the device keeps the one from the status query.
    const std::int16_t first_error = device_.last_error;
    errors::set_shared_error(ERR_NONE);
    if (status() == 0) {
        errors::set_shared_error(first_error);
        return false;
    }
    return attempt();
}

bool StationLink::read_block(std::uint16_t block, std::span<std::uint8_t, block_size> buffer) {
    if (!block_in_range(block)) return refuse();
    if (!ready() || !send_command(command_read, block)) return false;
    std::uint8_t reply = 0;
    if (!receive({&reply, 1})) return false;
    if (!judge_reply(reply, command_read, ERR_COMMUNICATION)) return false;
    std::uint8_t closing = 0;
    // The closing byte arrives after the data, so the buffer may be partly or wholly overwritten
    // even when the read fails.
    if (!receive(buffer) || !receive({&closing, 1})) return false;
    judge_closing(closing, command_read, ERR_COMMUNICATION);
    return device_.last_error == ERR_NONE;
}

bool StationLink::write_block(std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                              std::uint16_t previous, std::uint16_t next) {
    if (!block_in_range(block) || !neighbour_in_range(previous) || !neighbour_in_range(next)) return refuse();
    // Dropped before the first byte goes out, because a write that breaks off may already have
    // changed the player.
    forget_held_directory();
    std::array<std::uint8_t, 12> trailer{};
    const BlockAddress after = block_address(next);
    const BlockAddress before = block_address(previous);
    // The next block comes first in the trailer, the reverse of the parameter order; neighbours_of
    // reads it back the same way.
    std::copy(after.begin(), after.end(), trailer.begin());
    std::copy(before.begin(), before.end(), trailer.begin() + 6);

    if (!ready() || !send_command(command_write, block)) return false;
    std::uint8_t reply = 0;
    if (!receive({&reply, 1})) return false;
    if (!judge_reply(reply, command_write, ERR_BAD_BLOCK)) return false;
    if (!send(data) || !send(trailer)) return false;
    std::uint8_t closing = 0;
    if (!receive({&closing, 1})) return false;
    // A late refusal becomes ERR_BAD_BLOCK too, which with_retry does not repeat.
    judge_closing(closing, command_write, ERR_BAD_BLOCK);
    return device_.last_error == ERR_NONE;
}

bool StationLink::read_block_retry(std::uint16_t block, std::span<std::uint8_t, block_size> buffer) {
    // Checked here as well as in read_block, so that an impossible number fails at once instead of
    // going through the pause and a second attempt.
    if (!block_in_range(block)) return refuse();
    return with_retry([&] { return read_block(block, buffer); });
}

bool StationLink::write_block_retry(std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                                    std::uint16_t previous, std::uint16_t next) {
    if (!block_in_range(block) || !neighbour_in_range(previous) || !neighbour_in_range(next)) return refuse();
    return with_retry([&] { return write_block(block, data, previous, next); });
}

// Completes a write of block 0, which write_block does not do by itself. Only an exact echo of the
// command counts as success.
bool StationLink::commit_directory() {
    if (!ready()) return false;
    const std::uint8_t command = command_commit;
    std::uint8_t reply = 0;
    if (!send({&command, 1}) || !receive({&reply, 1})) return false;
    if (reply != command_commit) device_.last_error = ERR_COMMUNICATION;
    return device_.last_error == ERR_NONE;
}

bool StationLink::play(std::uint8_t argument) {
    if (!ready()) return false;
    const std::uint8_t frame[2] = {command_play, argument};
    std::uint8_t reply = 0;
    if (!send(frame) || !receive({&reply, 1})) return false;
    // Only 0x81 is turned into an error; any other reply byte lets the command count as accepted.
    if (reply == command_play + 1) device_.last_error = ERR_PLAYER_NOT_FOUND;
    return device_.last_error == ERR_NONE;
}

}  // namespace kesta::legacy
