#pragma once
// A PC for the program's tests: emulated ports on a virtual clock, installed
// as the library's port backend. Unlike SimMachine it keeps no trace, since
// a block test makes millions of port accesses.

#include "clock/virtual_clock.h"
#include "fresh_media.h"
#include "sim_bus.h"
#include "y25_player.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace flashwell_testing {

class FlashwellMachine {
public:
    FlashwellMachine();
    ~FlashwellMachine();
    FlashwellMachine(const FlashwellMachine&) = delete;
    FlashwellMachine& operator=(const FlashwellMachine&) = delete;

    sim::ParallelPort& add_port(std::uint16_t base, sim::ParallelPortOptions options = {});
    // A player on `base` (the port added when missing); its flash stays
    // readable after the player is pulled.
    sim::Y25Player& attach_player(std::uint16_t base, const sim::MediaSpec& media,
                                  const sim::Y25PlayerOptions& options = {});
    sim::SimBus& bus() { return *bus_; }

private:
    std::vector<std::shared_ptr<sim::Y25Player>> players_;
    sim::SimBus* bus_ = nullptr;
};

// A Y25 of four 0x98E6 chips: blocks 0 to 4095 of 16 pages.
sim::MediaSpec small_block_media();
// 4096 blocks of 32 pages with chip code 0xEC75 and no FBLWWS letters.
sim::MediaSpec large_block_media();

// Block `block` of the player's flash.
std::vector<std::uint8_t> flash_block(sim::Y25Player& player, std::uint16_t block);

}  // namespace flashwell_testing
