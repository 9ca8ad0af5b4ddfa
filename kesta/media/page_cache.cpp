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

std::uint32_t key(std::uint16_t block, std::uint32_t page) { return std::uint32_t{block} << 8 | page; }

bool still_valid(const RecordPages& k, const FlashDevice& device, std::uint64_t registration) {
    return k.registration == registration && k.changes == link::flash_changes() &&
           k.base_block == device.base_block && k.pages_per_block == device.pages_per_block &&
           std::equal(k.map.begin(), k.map.end(), std::begin(device.memory_map));
}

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
    const std::lock_guard guard(k.lock);
    if (!still_valid(k, device, registration)) start_over(k, device, registration);
    std::uint32_t missing = first;
    for (; missing < first + count; ++missing) {
        const auto found = k.pages.find(key(block, missing));
        if (found == k.pages.end()) break;
        std::copy(found->second.begin(), found->second.end(), out.begin() + std::ptrdiff_t((missing - first) * page_bytes));
    }
    if (missing == first + count) return true;
    const std::span<std::uint8_t> rest = out.subspan(std::size_t{missing - first} * page_bytes);
    if (!read_from_player(device, block, missing, first + count - missing, rest)) return false;
    for (std::uint32_t p = missing; p < first + count && k.pages.size() < max_kept_pages; ++p) {
        Page& page = k.pages[key(block, p)];
        std::copy_n(out.begin() + std::ptrdiff_t((p - first) * page_bytes), page_bytes, page.begin());
    }
    return true;
}

void forget_record_pages() { kept().reset(); }

}  // namespace kesta::media
