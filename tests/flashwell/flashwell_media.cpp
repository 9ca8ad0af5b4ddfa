/*
 * Describes the two kinds of media the tests use and copies single blocks out of a player's store,
 * sizing each buffer from that store's own block size.
 */
#include "flashwell_media.h"

namespace flashwell_testing {

sim::MediaSpec small_block_media() { return {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}; }

sim::MediaSpec large_block_media() {
    return {.kind = sim::PlayerKind::y25, .chip_code = 0xEC75, .map_pages = 8};
}

std::vector<std::uint8_t> flash_block(sim::Y25Player& player, std::uint16_t block) {
    std::vector<std::uint8_t> bytes(player.store().block_bytes());
    player.store().read_block(block, bytes);
    return bytes;
}

}  // namespace flashwell_testing
