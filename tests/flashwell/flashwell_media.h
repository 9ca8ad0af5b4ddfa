#pragma once
// The flash the program's tests run on. Block tests make hundreds of millions
// of port accesses, so their machine is a `SimMachine` that records nothing.

#include "fresh_media.h"
#include "sim_machine.h"
#include "y25_player.h"

#include <cstdint>
#include <vector>

namespace flashwell_testing {

using testing_support::SimMachine;
inline constexpr auto bare_machine = SimMachine::Recording::none;

// A Y25 of four 0x98E6 chips: blocks 0 to 4095 of 16 pages.
sim::MediaSpec small_block_media();
// 4096 blocks of 32 pages with chip code 0xEC75 and no FBLWWS letters.
sim::MediaSpec large_block_media();

// Block `block` of the player's flash.
std::vector<std::uint8_t> flash_block(sim::Y25Player& player, std::uint16_t block);

}  // namespace flashwell_testing
