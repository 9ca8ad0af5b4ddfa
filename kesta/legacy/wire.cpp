/*
 * Moves bytes over one port by pairing each strobe change with a wait on the handshake line, which
 * rests at the inverse of the strobe. The ready handshake ends in that resting state, and both
 * transfer directions toggle on from it. A wait that gives up ends the exchange at once. Control
 * value and wait mark belong to the caller and are updated through the references in the line
 * state.
 */
#include "legacy/wire.h"

#include "port/port_backend.h"

namespace kesta::legacy {

ReadyStep Wire::ready(LineState state, std::uint8_t& last) {
    // A plain assignment, so the listen bit that a receive leaves set is dropped here.
    state.control = control_strobe;
    bus_.write8(control_, state.control);
    if (!wait([](std::uint8_t s) { return (s & status_ready) != 0; }, byte_limit_ms, state.mark, last)) {
        return ReadyStep::select;
    }
    state.control &= static_cast<std::uint8_t>(~control_strobe);
    bus_.write8(control_, state.control);
    if (!wait([this](std::uint8_t s) { return handshake_is(s, true); }, wake_limit_ms, state.mark, last)) {
        return ReadyStep::raise;
    }
    state.control |= control_strobe;
    bus_.write8(control_, state.control);
    if (!wait([this](std::uint8_t s) { return handshake_is(s, false); }, byte_limit_ms, state.mark, last)) {
        return ReadyStep::lower;
    }
    return ReadyStep::done;
}

// The station takes a byte by bringing its handshake line back to the inverse
// of the strobe.
LineResult Wire::send(LineState state, std::span<const std::uint8_t> bytes, std::uint32_t limit_ms) {
    // The strobe may stand either way when a transfer starts: from 1 it toggles to 0, and the
    // handshake must then read high.
    state.control = bus_.read8(control_);
    bool expected = (state.control & control_strobe) == 0;
    LineResult result;
    for (const std::uint8_t byte : bytes) {
        bus_.write8(data_, byte);
        state.control ^= control_strobe;
        expected = !expected;
        bus_.write8(control_, state.control);
        // The mark restarts in each wait, so the limit holds per byte, not for the whole span.
        if (!wait([&](std::uint8_t s) { return handshake_is(s, expected); }, limit_ms, state.mark,
                  result.last_status)) {
            result.ok = false;
            return result;
        }
    }
    return result;
}

// The station moves first: it shows a nibble and moves its handshake line off
// rest; the strobe toggle takes the nibble and puts the line at rest again.
LineResult Wire::receive(LineState state, std::span<std::uint8_t> bytes, std::uint32_t limit_ms) {
    state.control = static_cast<std::uint8_t>(bus_.read8(control_) | control_listen);
    bus_.write8(control_, state.control);
    bool expected = (state.control & control_strobe) == 0;
    LineResult result;
    const auto off_rest = [&](std::uint8_t s) { return !handshake_is(s, expected); };
    for (std::uint8_t& byte : bytes) {
        if (!wait(off_rest, limit_ms, state.mark, result.last_status)) {
            result.ok = false;
            return result;
        }
        const std::uint8_t low = decode_nibble(result.last_status);
        // Flipped together with the strobe, this makes the line's present level the new rest; the
        // second wait then needs a fresh move and cannot take the first nibble twice.
        expected = !expected;
        state.control ^= control_strobe;
        bus_.write8(control_, state.control);
        if (!wait(off_rest, limit_ms, state.mark, result.last_status)) {
            result.ok = false;
            return result;
        }
        // The low nibble comes first: 3, then 0xA, gives 0xA3.
        byte = static_cast<std::uint8_t>(low | decode_nibble(result.last_status) << 4);
        expected = !expected;
        state.control ^= control_strobe;
        bus_.write8(control_, state.control);
    }
    return result;
}

// Bits 0 to 2 are masked off, so 0x7F still counts as floating.
bool Wire::reply_ended(LineState state, std::uint32_t limit_ms) {
    std::uint8_t last = 0;
    return wait([](std::uint8_t s) { return (s & status_lines) != floating_lines; }, limit_ms, state.mark, last);
}

Wire wire_at(std::uint16_t base) { return Wire(port::bus(), port::clock(), base); }

}  // namespace kesta::legacy
