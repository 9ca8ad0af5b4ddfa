/*
 * Answers reads of record pages and of the two map areas from one shared record in memory, and
 * goes to the player for what it lacks. Data is used again only while the device's registration,
 * the flash change counter and the base block are those stored with it. read_record_pages fills
 * the record as it reads, while read_map_areas only uses or drops the map areas: a load has to
 * hand them to keep_map_areas afterwards for the next one to profit. The record's lock guards both
 * parts.
 */
#include "media/page_cache.h"

#include "link/device_registry.h"
#include "link/player_link.h"
#include "link/transfer.h"

#include <algorithm>
#include <cstring>

namespace kesta::media {
namespace {

// About 8.6 MB: every record page of a full player, with room to spare.
constexpr std::size_t max_kept_pages = 16384;

using Page = std::array<std::uint8_t, page_bytes>;

RecordPages& kept() { return record_pages(); }

// The page has to fit in the low eight bits or it would run into the block's: block 3, page 5
// gives 0x305.
std::uint32_t key(std::uint16_t block, std::uint32_t page) { return std::uint32_t{block} << 8 | page; }

// The map comparison runs over the stored map's length, so an empty one matches any device. Before
// the first start_over, and after a reset, it is registration 0 that fails here, since the caller
// never passes 0.
bool still_valid(const RecordPages& k, const FlashDevice& device, std::uint64_t registration) {
    return k.registration == registration && k.changes == link::flash_changes() &&
           k.base_block == device.base_block && k.pages_per_block == device.pages_per_block &&
           std::equal(k.map.begin(), k.map.end(), std::begin(device.memory_map));
}

// Leaves map_area alone: it carries its own registration and change count and is judged by those.
void start_over(RecordPages& k, const FlashDevice& device, std::uint64_t registration) {
    k.pages.clear();
    k.registration = registration;
    k.changes = link::flash_changes();
    k.base_block = device.base_block;
    k.pages_per_block = device.pages_per_block;
    k.map.assign(std::begin(device.memory_map), std::end(device.memory_map));
}

bool read_from_player(FlashDevice& device, std::uint16_t block, std::uint32_t first, std::uint32_t count,
                      std::span<std::uint8_t> out) {
    link::PlayerLink player(device);
    if (first == 0) return player.read_first_pages(block, count, out);
    for (std::uint32_t p = 0; p < count; ++p) {
        // The command takes an 8-bit page number; without this check the cast below would turn
        // page 256 into page 0.
        if (first + p > 0xFF) return false;
        const auto page = static_cast<std::uint8_t>(first + p);
        if (!player.read_page(block, page, out.subspan(std::size_t{p} * page_bytes, page_bytes))) return false;
    }
    return true;
}

}  // namespace

bool read_record_pages(FlashDevice& device, std::uint16_t block, std::uint32_t first, std::uint32_t count,
                       std::span<std::uint8_t> out) {
    if (count == 0) return true;
    if (out.size() < std::size_t{count} * page_bytes || first + count > link::block_pages(device)) return false;
    const std::uint64_t registration = link::registration_of(&device);
    if (registration == 0) return read_from_player(device, block, first, count, out);

    RecordPages& k = kept();
    // Held through the player's reads as well, so that no call for another device can start the
    // record over between the lookup and the storing of the new pages.
    const std::lock_guard guard(k.lock);
    if (!still_valid(k, device, registration)) start_over(k, device, registration);
    std::uint32_t missing = first;
    // Only the unbroken run of kept pages at the front is used. With pages 0 to 2 and 5 kept, a
    // request for 0 to 7 stops at 3 and reads 3 to 7 from the player, page 5 included.
    for (; missing < first + count; ++missing) {
        const auto found = k.pages.find(key(block, missing));
        if (found == k.pages.end()) break;
        std::copy(found->second.begin(), found->second.end(), out.begin() + std::ptrdiff_t((missing - first) * page_bytes));
    }
    if (missing == first + count) return true;
    const std::span<std::uint8_t> rest = out.subspan(std::size_t{missing - first} * page_bytes);
    if (!read_from_player(device, block, missing, first + count - missing, rest)) return false;
    // A full record takes no more pages and evicts none; the caller still has its data in `out`.
    for (std::uint32_t p = missing; p < first + count && k.pages.size() < max_kept_pages; ++p) {
        Page& page = k.pages[key(block, p)];
        std::copy_n(out.begin() + std::ptrdiff_t((p - first) * page_bytes), page_bytes, page.begin());
    }
    return true;
}

bool read_map_areas(FlashDevice& device, std::uint32_t area_pages, std::span<std::uint8_t> map_block,
                    std::span<std::uint8_t> mirror, bool& mirror_read) {
    const std::size_t area_bytes = std::size_t{area_pages} * page_bytes;
    if (area_pages == 0 || map_block.size() < area_bytes || mirror.size() < area_bytes) return false;
    link::PlayerLink player(device);
    const std::uint16_t mirror_block = static_cast<std::uint16_t>(device.base_block + 1);
    const std::uint64_t registration = link::registration_of(&device);
    RecordPages& k = kept();
    std::unique_lock guard(k.lock);
    const KeptMapArea& area = k.map_area;
    // The sizes are compared too, because an area kept for another `area_pages` could not fill
    // these buffers exactly.
    const bool usable = registration != 0 && area.registration == registration && area.changes == link::flash_changes() &&
                        area.base_block == device.base_block && area.map_block.size() == area_bytes &&
                        area.mirror.size() == area_bytes && area.map_pages > 0 && area.map_pages <= area_pages;
    if (usable) {
        const std::size_t checked = std::size_t{area.map_pages} * page_bytes;
        if (!player.read_first_pages(device.base_block, area.map_pages, map_block)) return false;
        // With 2 map pages in an area of 8, two pages are read and compared; the other six and the
        // whole mirror come from memory.
        if (std::equal(map_block.begin(), map_block.begin() + std::ptrdiff_t(checked), area.map_block.begin())) {
            std::copy(area.map_block.begin(), area.map_block.end(), map_block.begin());
            std::copy(area.mirror.begin(), area.mirror.end(), mirror.begin());
            mirror_read = area.mirror_read;
            return true;
        }
    }
    // Dropped before the full reading, so that a failure below leaves no outdated area behind.
    // `area` refers to this object and must not be used from here on.
    k.map_area = {};
    guard.unlock();
    if (!player.read_first_pages(device.base_block, area_pages, map_block)) return false;
    mirror_read = player.read_first_pages(mirror_block, area_pages, mirror);
    return true;
}

void keep_map_areas(const FlashDevice& device, std::uint32_t map_pages, std::span<const std::uint8_t> map_block,
                    std::span<const std::uint8_t> mirror, bool mirror_read) {
    const std::uint64_t registration = link::registration_of(&device);
    RecordPages& k = kept();
    const std::lock_guard guard(k.lock);
    // Cleared before the arguments are checked: a refused call leaves nothing kept rather than the
    // previous areas.
    k.map_area = {};
    if (registration == 0 || map_pages == 0 || map_block.size() != mirror.size() ||
        std::size_t{map_pages} * page_bytes > map_block.size()) {
        return;
    }
    k.map_area = {.registration = registration,
                  .changes = link::flash_changes(),
                  .base_block = device.base_block,
                  .map_pages = map_pages,
                  .map_block = std::vector<std::uint8_t>(map_block.begin(), map_block.end()),
                  .mirror = std::vector<std::uint8_t>(mirror.begin(), mirror.end()),
                  .mirror_read = mirror_read};
}

void forget_map_areas() {
    RecordPages& k = kept();
    const std::lock_guard guard(k.lock);
    k.map_area = {};
}

// reset() drops the map areas as well and takes the lock itself, so this must not be called with
// the lock held.
void forget_record_pages() { kept().reset(); }

}  // namespace kesta::media
