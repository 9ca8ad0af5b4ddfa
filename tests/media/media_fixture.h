/*
 * Gives each test its own emulated player and open device, with helpers that read stored blocks
 * and the frames sent. The device is opened but not initialised, so a test can still change the
 * flash before Y25_Initialize loads the map.
 */
#pragma once
// A machine with one emulated player at 0x378 and a device opened on it.

#include "kesta/kesta.h"
#include "link/flash_device.h"
#include "sim_machine.h"
#include "stored_flash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace media_tests {

inline constexpr std::uint16_t base = 0x378;
// 512 data bytes and 16 spare bytes.
inline constexpr std::size_t page_bytes = 528;

struct OpenPlayer {
    explicit OpenPlayer(const sim::MediaSpec& media, const sim::Y25PlayerOptions& options = {})
        : player(machine.attach_player(base, media, options)),
          device(Y25_Open(1, media.kind == sim::PlayerKind::y25 ? 1 : 2)) {}
    // Closes whatever device the member holds now, since a test may have reopened it.
    ~OpenPlayer() { Y25_Close(device); }
    // A copy would close the same device twice.
    OpenPlayer(const OpenPlayer&) = delete;
    OpenPlayer& operator=(const OpenPlayer&) = delete;

    std::vector<std::uint8_t> block(std::uint16_t number) { return testing_support::stored_block(player.store(), number); }
    std::vector<std::vector<std::uint8_t>> frames() { return testing_support::frames_sent(machine.trace(), base); }
    std::size_t frames_with_opcode(std::uint8_t opcode) {
        std::size_t n = 0;
        for (const auto& frame : frames()) n += frame.size() > 1 && frame[1] == opcode ? 1 : 0;
        return n;
    }

    // Declared first because the player is attached to it.
    testing_support::SimMachine machine;
    sim::Y25Player& player;
    FlashDevice* device;
};

}  // namespace media_tests
