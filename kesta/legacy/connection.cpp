#include "legacy/connection.h"

#include "debug/debug_sink.h"
#include "legacy/legacy_state.h"
#include "legacy/wire.h"

namespace kesta::legacy {
namespace {

constexpr std::uint8_t command_status = 0x90;
constexpr std::uint8_t reply_no_player = 0x91;

LineState line_state(LegacyDevice& device) { return {device.control, device.tick_mark}; }

}  // namespace

bool ready(LegacyDevice* device) {
    if (!handle_ok(device)) return false;
    device->last_error = ERR_NONE;
    std::uint8_t last = 0;
    if (wire_at(device->port_base).ready(line_state(*device), last) == ReadyStep::done) return true;
    classify_stall(*device, last, ERR_TIMEOUT);
    return false;
}

bool send(LegacyDevice& device, std::span<const std::uint8_t> bytes, std::uint32_t limit_ms) {
    const LineResult result = wire_at(device.port_base).send(line_state(device), bytes, limit_ms);
    if (!result.ok) classify_stall(device, result.last_status, ERR_TIMEOUT);
    return device.last_error == ERR_NONE;
}

bool receive(LegacyDevice& device, std::span<std::uint8_t> bytes, std::uint32_t limit_ms) {
    if (device.last_error != ERR_NONE) return false;
    if (!wire_at(device.port_base).receive(line_state(device), bytes, limit_ms).ok) device.last_error = ERR_TIMEOUT;
    return device.last_error == ERR_NONE;
}

void classify_stall(LegacyDevice& device, std::uint8_t last_status, std::int16_t fallback) {
    switch (decode_nibble(last_status)) {
        case 1: case 3: case 5: case 6: case 7:
            device.last_error = ERR_COMMUNICATION;
            break;
        case 2:
            device.last_error = ERR_PLAYER_NOT_FOUND;
            break;
        case 4:
            // The station asks for a fresh start; if it does not come back, the player is gone.
            device.last_error = ERR_TIMEOUT;
            if (!ready_in_port(device.port_base)) device.last_error = ERR_PLAYER_NOT_FOUND;
            break;
        default:
            device.last_error = fallback;
            break;
    }
}

StationStatus decode_status(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
    std::uint16_t mask = s0 & (s0 >> 1) & 0x55;
    mask = (mask & 1) != 0 ? static_cast<std::uint16_t>(mask | mask << 1) : 0;
    return {static_cast<std::uint16_t>(s1 << 8 | s2), mask};
}

std::uint32_t query_status(LegacyDevice* device) {
    if (!ready(device)) return 0;
    const std::uint8_t command = command_status;
    std::uint8_t reply = 0;
    if (!send(*device, {&command, 1}, byte_limit_ms) || !receive(*device, {&reply, 1}, byte_limit_ms)) return 0;
    if (reply == reply_no_player) {
        device->last_error = ERR_PLAYER_NOT_FOUND;
        return 0;
    }
    if (reply != command_status) {
        device->last_error = ERR_COMMUNICATION;
        return 0;
    }
    std::uint8_t s[3] = {};
    if (!receive(*device, s, byte_limit_ms)) return 0;
    if (!wire_at(device->port_base).reply_ended(line_state(*device), byte_limit_ms)) {
        device->last_error = ERR_COMMUNICATION;
        return 0;
    }
    const StationStatus status = decode_status(s[0], s[1], s[2]);
    device->version = status.version;
    return status.word();
}

std::uint32_t get_status(LegacyDevice* device) {
    const std::uint32_t word = query_status(device);
    return word != 0 ? word : query_status(device);
}

bool ready_in_port(std::uint16_t base) {
    std::uint8_t control = 0;
    std::uint32_t mark = 0;
    std::uint8_t last = 0;
    const ReadyStep step = wire_at(base).ready({control, mark}, last);
    if (step == ReadyStep::done) return true;
    set_error_word(ERR_TIMEOUT);
    const int check = step == ReadyStep::select ? 1 : step == ReadyStep::raise ? 2 : 3;
    platform::debug_note("Check Error %d", check);
    return false;
}

std::uint32_t status_in_port(std::uint16_t base) {
    if (!ready_in_port(base)) return 0;
    Wire wire = wire_at(base);
    std::uint8_t control = 0;
    std::uint32_t mark = 0;
    const std::uint8_t command = command_status;
    std::uint8_t reply = 0;
    if (!wire.send({control, mark}, {&command, 1}, byte_limit_ms).ok) return 0;
    if (!wire.receive({control, mark}, {&reply, 1}, byte_limit_ms).ok) return 0;
    if (reply == reply_no_player) {
        set_error_word(ERR_PLAYER_NOT_FOUND);
        return 0;
    }
    if (reply != command_status) return 0;
    std::uint8_t s[3] = {};
    if (!wire.receive({control, mark}, s, byte_limit_ms).ok || !wire.reply_ended({control, mark}, byte_limit_ms)) {
        return 0;
    }
    return decode_status(s[0], s[1], s[2]).word();
}

}  // namespace kesta::legacy
