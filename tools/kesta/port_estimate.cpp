/*
 * Turns the sizes of a player's media and files into counts of pages read and written, by
 * arithmetic alone and without touching a device. The small functions feed the larger ones:
 * listing adds open, walk and names, while packing and bad_block_test build on map_update. A
 * caller prices the resulting Pages with accesses and a PageCost, then hands that figure to
 * seconds or worth_a_progress_line. No state is kept, so the functions can be called in any order.
 */
#include "port_estimate.h"

#include <algorithm>

namespace port_estimate {
namespace {

constexpr std::uint64_t header_name_at = 20;  // the name's first byte in the header
constexpr std::uint64_t spare_bytes = 16;     // header bytes a page carries
constexpr std::uint64_t page_data_bytes = 512;
constexpr std::uint64_t map_area_pages = 16;  // the pages of a map copy that can carry the map
constexpr double seconds_per_access = 1e-6;
constexpr double waiting_seconds = 2.0;

std::uint64_t block(const Media& media) { return media.pages_per_block; }
std::uint64_t map_area(const Media& media) { return std::min<std::uint64_t>(block(media), map_area_pages); }

}  // namespace

std::uint64_t header_pages(std::size_t name_length) {
    // The terminator sits at byte 20 + length, so the division gives its page index and + 1 the
    // count: a 12-byte name ends at byte 32, in the third page.
    return std::max<std::uint64_t>(2, (header_name_at + name_length) / spare_bytes + 1);
}

// Two bytes an entry and one more entry for the end: 255 blocks fill one page exactly, 256 need a
// second.
std::uint64_t list_pages(std::size_t listed_blocks) { return pages_for((std::uint64_t{listed_blocks} + 1) * 2); }

std::uint64_t pages_for(std::uint64_t bytes) { return (bytes + page_data_bytes - 1) / page_data_bytes; }

Media media_of(int model, std::uint32_t pages_per_block, std::uint32_t map_pages) {
    constexpr std::uint32_t code_attempts = 10;
    const bool searched_past_0x1000 = model == 2 && pages_per_block == 32;
    return {pages_per_block, map_pages, searched_past_0x1000 ? code_attempts + 1 : 1};
}

Pages open(const Media& media) { return Pages{media.search_reads + 2 + 2 * map_area(media), 1}; }

Pages reload(const Media& media) { return {1 + 2 * map_area(media), 0}; }

Pages names(std::span<const FileRecords> files) {
    Pages pages;
    for (const FileRecords& file : files) pages.read += 1 + file.header_pages;
    return pages;
}

Pages walk(const Media& media) { return {1 + media.map_pages, 0}; }

Pages listing(const Media& media, std::span<const FileRecords> files) {
    return open(media) + walk(media) + names(files);
}

Pages check(const Media& media, std::span<const FileRecords> files) {
    Pages pages = open(media);
    for (const FileRecords& file : files) pages.read += file.list_pages + 2 + file.data_blocks;
    return pages;
}

Pages map_update(const Media& media) { return {2 * map_area(media), 2 * block(media)}; }

Pages packing(const Media& media, const Packing& plan) {
    const auto way = [&](std::uint64_t copies, std::uint64_t updates) {
        const Pages update = map_update(media);
        return Pages{copies * block(media) + updates * update.read, copies * block(media) + updates * update.written};
    };
    const Pages in_rounds = way(plan.moved, plan.rounds);
    // Without this return a way that is not open would be priced as two map updates and no copies,
    // and could win.
    if (plan.parked_copies == 0) return in_rounds;
    const Pages by_parking = way(plan.parked_copies, 2);
    const PageCost even;
    // A tie stays with the rounds. With 32-page blocks a copy costs 64 pages and a map update 96,
    // so 10 moves in 5 rounds come to 1,120 pages, while 12 parked copies come to 960 and win.
    return by_parking.accesses(even) < in_rounds.accesses(even) ? by_parking : in_rounds;
}

Pages bad_block_test(const Media& media, std::uint64_t bad_blocks) {
    return Pages{bad_blocks * block(media), bad_blocks * block(media)} + map_update(media);
}

double seconds(double accesses) { return accesses * seconds_per_access; }

// At 1,593 accesses a page the limit falls between 1,255 and 1,256 pages.
bool worth_a_progress_line(double accesses) { return seconds(accesses) > waiting_seconds; }

}  // namespace port_estimate
