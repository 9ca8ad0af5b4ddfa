/*
 * Runs the handshake and the status command on a bare port base, with control byte and time mark
 * kept in locals because there is no device record to hold them. status_in_port needs
 * ready_in_port to succeed first, then sends the command, checks the echoed reply, and has
 * decode_status turn the three bytes that follow into the status word.
 */
#include "legacy/connection.h"

#include "debug/debug_sink.h"
#include "legacy/legacy_state.h"
#include "legacy/wire.h"
#include "port/port_backend.h"

namespace kesta::legacy {

StationStatus decode_status(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
    // A pair counts when both its bits are set, and its lower bit stands for it until the next
    // line fills both again. 0x0F gives 0x05 and then 0x0F; 0x07 gives 0x01 and then 0x03; 0x0D
    // gives 0x04, which lacks the first unit, and so 0.
    std::uint16_t mask = s0 & (s0 >> 1) & 0x55;
    mask = (mask & 1) != 0 ? static_cast<std::uint16_t>(mask | mask << 1) : 0;
    return {static_cast<std::uint16_t>(s1 << 8 | s2), mask};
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
    // The three bytes count only if the reply also ends in time; otherwise they are dropped.
    if (!wire.receive({control, mark}, s, byte_limit_ms).ok || !wire.reply_ended({control, mark}, byte_limit_ms)) {
        return 0;
    }
    return decode_status(s[0], s[1], s[2]).word();
}

// The line is active low: a read of 0xDF means shown, and 0xFF means not shown.
bool station_shows(std::uint16_t address) { return (port::bus().read8(address) & 0x20) == 0; }

}  // namespace kesta::legacy
