/*
 * Carries out the station's block commands, one exchange at a time: a command goes out, a reply
 * byte accepts or refuses it, the data follows, and a closing byte may still report a refusal.
 * read_block and write_block make a single attempt, and their retry forms wrap them in with_retry.
 * Results travel through the device's last_error, so each command calls ready first and needs
 * last_error to be ERR_NONE from there on to succeed.
 */
#include "legacy/block_commands.h"

#include "errors/error_stores.h"
#include "legacy/connection.h"
#include "legacy/held_directory.h"
#include "legacy/legacy_state.h"
#include "legacy/wire.h"
#include "port/port_backend.h"

namespace kesta::legacy {
namespace {

constexpr std::uint8_t command_commit = 0x10;
constexpr std::uint8_t command_read = 0x20;
constexpr std::uint8_t command_write = 0x40;
constexpr std::uint8_t command_play = 0x80;
constexpr std::uint32_t retry_pause_ms = 3000;

bool block_in_range(std::uint16_t block) { return block < total_block_numbers; }
// no_block stands for a missing neighbour at either end of a chain; it is not accepted as the
// block to read or write.
bool neighbour_in_range(std::uint16_t block) { return block_in_range(block) || block == no_block; }

// Refuses a command the station could not make sense of before any line moves.
bool refuse(LegacyDevice& device) {
    device.last_error = ERR_COMMUNICATION;
    return false;
}

bool send_command(LegacyDevice& device, std::uint8_t command, std::uint16_t block) {
    // The block number goes low byte first: block 0x0234 is sent as 0x34, 0x02.
    const std::uint8_t frame[3] = {command, static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8)};
    return send(device, frame, byte_limit_ms);
}

// The reply byte of a block command: `accept` goes on, accept + 1 and + 2
// refuse with their codes, anything else is a garbled line.
bool judge_reply(LegacyDevice& device, std::uint8_t reply, std::uint8_t accept, std::int16_t refused) {
    if (reply == accept) return true;
    // For a write, accepted with 0x40, a reply of 0x41 gives the caller's refusal code and 0x42
    // ERR_PLAYER_NOT_FOUND.
    device.last_error = reply == accept + 1 ? refused
                        : reply == accept + 2 ? static_cast<std::int16_t>(ERR_PLAYER_NOT_FOUND)
                                              : static_cast<std::int16_t>(ERR_COMMUNICATION);
    return false;
}

// A closing byte only reports a refusal; any other value lets the block stand.
void judge_closing(LegacyDevice& device, std::uint8_t closing, std::uint8_t accept, std::int16_t refused) {
    if (closing == accept + 1) device.last_error = refused;
    if (closing == accept + 2) device.last_error = ERR_PLAYER_NOT_FOUND;
}

// Makes at most two attempts, with a pause and a status query between them. The second attempt's
// result is final.
template <class Attempt>
bool with_retry(LegacyDevice* device, Attempt attempt) {
    if (attempt()) return true;
    // The handle is tested again because it may have stopped being live during the attempt. A bad
    // block is not retried but left to the caller.
    if (!is_live(device) || device->last_error == ERR_BAD_BLOCK) return false;
    port::clock().sleep_ms(retry_pause_ms);
    // Kept aside because the status query can overwrite last_error. If the query fails too, the
    // first error goes back into the shared store only.
    const std::int16_t first_error = device->last_error;
    errors::set_shared_error(ERR_NONE);
    if (get_status(device) == 0) {
        errors::set_shared_error(first_error);
        return false;
    }
    return attempt();
}

}  // namespace

// Spreads a block number over six bytes. Block 700 gives 0x00, 0x80, 0x17, 0x00, 0x02, 0x03: 700 *
// 32 keeps its low byte 0x80, 700 / 8 = 87 masked to six bits is 0x17, 700 is below 1024, and it
// lies in the upper 512, so half is 2. no_block has a fixed pattern of its own.
BlockAddress block_address(std::uint16_t block) {
    if (block == no_block) return {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01};
    const std::uint8_t half = (block % 1024) < 512 ? 0 : 2;
    return {0x00, static_cast<std::uint8_t>(block * 32), static_cast<std::uint8_t>((block / 8) & 0x3F),
            static_cast<std::uint8_t>(block < 1024 ? 0 : 1), half, static_cast<std::uint8_t>(half + 1)};
}

bool read_block(LegacyDevice* device, std::uint16_t block, std::span<std::uint8_t, block_size> buffer) {
    if (!handle_ok(device)) return false;
    if (!block_in_range(block)) return refuse(*device);
    if (!ready(device) || !send_command(*device, command_read, block)) return false;
    std::uint8_t reply = 0;
    if (!receive(*device, {&reply, 1}, byte_limit_ms)) return false;
    if (!judge_reply(*device, reply, command_read, ERR_COMMUNICATION)) return false;
    std::uint8_t closing = 0;
    // The buffer is filled before the closing byte is judged, so its contents count only when the
    // result is true.
    if (!receive(*device, buffer, byte_limit_ms) || !receive(*device, {&closing, 1}, byte_limit_ms)) return false;
    judge_closing(*device, closing, command_read, ERR_COMMUNICATION);
    return device->last_error == ERR_NONE;
}

bool write_block(LegacyDevice* device, std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                 std::uint16_t previous, std::uint16_t next) {
    if (!handle_ok(device)) return false;
    if (!block_in_range(block) || !neighbour_in_range(previous) || !neighbour_in_range(next)) return refuse(*device);
    // Placed after the range checks, so refused arguments leave the held directory alone, and
    // before the first byte is sent, so a write that fails midway has dropped it as well.
    forget_held_directory();
    std::array<std::uint8_t, 12> trailer{};
    const BlockAddress after = block_address(next);
    const BlockAddress before = block_address(previous);
    // The next block's address fills the first six bytes and the previous one's the last six, the
    // reverse of the parameter order.
    std::copy(after.begin(), after.end(), trailer.begin());
    std::copy(before.begin(), before.end(), trailer.begin() + 6);

    if (!ready(device) || !send_command(*device, command_write, block)) return false;
    std::uint8_t reply = 0;
    if (!receive(*device, {&reply, 1}, byte_limit_ms)) return false;
    if (!judge_reply(*device, reply, command_write, ERR_BAD_BLOCK)) return false;
    if (!send(*device, data, byte_limit_ms) || !send(*device, trailer, byte_limit_ms)) return false;
    std::uint8_t closing = 0;
    if (!receive(*device, {&closing, 1}, byte_limit_ms)) return false;
    judge_closing(*device, closing, command_write, ERR_BAD_BLOCK);
    // judge_closing returns nothing, so a late refusal shows only in last_error.
    return device->last_error == ERR_NONE;
}

bool read_block_retry(LegacyDevice* device, std::uint16_t block, std::span<std::uint8_t, block_size> buffer) {
    if (!handle_ok(device)) return false;
    // Tested here although read_block does so too: its refusal sets ERR_COMMUNICATION, which
    // with_retry would answer with a pause and a second useless attempt.
    if (!block_in_range(block)) return refuse(*device);
    return with_retry(device, [&] { return read_block(device, block, buffer); });
}

bool write_block_retry(LegacyDevice* device, std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                       std::uint16_t previous, std::uint16_t next) {
    if (!handle_ok(device)) return false;
    if (!block_in_range(block) || !neighbour_in_range(previous) || !neighbour_in_range(next)) return refuse(*device);
    return with_retry(device, [&] { return write_block(device, block, data, previous, next); });
}

bool commit_directory(LegacyDevice* device) {
    if (!ready(device)) return false;
    const std::uint8_t command = command_commit;
    std::uint8_t reply = 0;
    if (!send(*device, {&command, 1}, byte_limit_ms) || !receive(*device, {&reply, 1}, byte_limit_ms)) return false;
    // Unlike the block commands, any reply other than the echoed command counts as a communication
    // error.
    if (reply != command_commit) device->last_error = ERR_COMMUNICATION;
    return device->last_error == ERR_NONE;
}

bool play(LegacyDevice* device, std::uint8_t argument) {
    if (!ready(device)) return false;
    const std::uint8_t frame[2] = {command_play, argument};
    std::uint8_t reply = 0;
    if (!send(*device, frame, byte_limit_ms) || !receive(*device, {&reply, 1}, byte_limit_ms)) return false;
    // Only 0x81 is taken as a refusal; other reply values leave last_error as it is.
    if (reply == command_play + 1) device->last_error = ERR_PLAYER_NOT_FOUND;
    return device->last_error == ERR_NONE;
}

}  // namespace kesta::legacy
