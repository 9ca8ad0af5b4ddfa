/*
 * Gives each test built on LinkTest a fresh simulated machine and a reference to its player, so a
 * test can set faults or timing on the player, call the driver, then compare the port trace and
 * the stored flash.
 */
#pragma once
// A machine with one Y25 player (0x9875 chip: 32 pages per block, blocks
// 0 to 2047) at 0x378, and patterned page contents.

#include "byte_patterns.h"
#include "kesta/kesta.h"
#include "link/channel.h"
#include "link/transfer.h"
#include "sim_machine.h"
#include "stored_flash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace link_tests {

inline constexpr std::uint16_t base = 0x378;
inline constexpr std::uint16_t status = base + 1;
inline constexpr std::uint16_t control = base + 2;
inline constexpr std::uint32_t pages_per_block = 32;

using testing_support::page_bytes;
using testing_support::page_pattern;
using testing_support::stored_block;

class LinkTest : public ::testing::Test {
protected:
    explicit LinkTest(sim::Y25PlayerOptions options = {})
        : player(machine.attach_player(base, {.kind = sim::PlayerKind::y25, .chip_code = 0x9875}, options)) {}

    kesta::link::Channel channel() { return kesta::link::channel_for(base); }
    std::vector<std::vector<std::uint8_t>> frames() { return testing_support::frames_sent(machine.trace(), base); }

    // Declared before player, because members are initialised in this order and the constructor
    // obtains player from machine.
    testing_support::SimMachine machine;
    sim::Y25Player& player;
};

}  // namespace link_tests
