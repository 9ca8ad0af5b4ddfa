/*
 * Chooses which of two copies of the map to load and whether to rewrite the other, first testing
 * the mirror for wholeness and then looking for pages a cut write left erased. The mirror is
 * chosen only when it is whole and the map block looks torn.
 */
#include "media/map_copies.h"

#include "link/device_registry.h"
#include "media/map_block.h"
#include "media/memory_map.h"

#include <algorithm>

namespace kesta::media {
namespace {

bool page_erased(ConstPageView page) {
    return std::all_of(page.bytes().begin(), page.bytes().end(), [](std::uint8_t b) { return b == 0xFF; });
}

bool same_bytes(ConstBlockView a, ConstBlockView b) {
    // Sizes are compared first because std::equal reads as many bytes of `b` as `a` holds.
    return a.bytes().size() == b.bytes().size() && std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin());
}

}  // namespace

bool map_copy_whole(ConstBlockView block, std::uint16_t chip_code) {
    const DecodedMap map = decode_map_block(block, {});
    // A count of zero must return here, before page 0 is read from a block that may have no pages.
    if (!map.pages_in_order || map.map_pages == 0 || map.chip_code != chip_code) return false;
    const auto data = block.page(0).data();
    return data[0] == mark_map_block && data[1] == mark_mirror_block;
}

MapCopyChoice choose_map_copy(ConstBlockView map, ConstBlockView mirror, bool mirror_read, std::uint16_t chip_code) {
    if (!mirror_read || map.pages() == 0 || mirror.pages() != map.pages()) return {};
    const bool map_whole = map_copy_whole(map, chip_code);
    if (!map_copy_whole(mirror, chip_code)) {
        // Nothing to fall back on: a whole map is copied over a torn mirror.
        return {.source = MapSource::map_block, .rewrite_other = map_whole};
    }
    bool map_torn = false;
    for (std::size_t p = 0; p < map_area_pages && p < map.pages(); ++p) {
        map_torn = map_torn || (page_erased(map.page(p)) && !page_erased(mirror.page(p)));
    }
    if (map_torn) return {.source = MapSource::mirror, .rewrite_other = true};
    // A map block that is neither torn nor whole is still chosen, but does not overwrite the whole
    // mirror.
    return {.source = MapSource::map_block, .rewrite_other = map_whole && !same_bytes(map, mirror)};
}

void set_mirror_behind(const void* device, bool behind) { link::handles().set_mirror_behind(device, behind); }

bool mirror_behind(const void* device) { return link::handles().mirror_behind(device); }

}  // namespace kesta::media
