/*
 * Converts between the raw pages of a map block and a flat run of marks, keeping no state between
 * calls. Decoding copies page data out and, in the same pass, judges whether the coded pages form
 * one unbroken run from page 0. Encoding lays the marks out again and stamps the chip code on the
 * pages it fills.
 */
#include "media/map_block.h"

#include "media/geometry.h"

#include <algorithm>

namespace kesta::media {

std::uint16_t chip_code_of(ConstPageView page) {
    return static_cast<std::uint16_t>((page.spare()[0] << 8) | page.spare()[1]);
}

// Mirrors chip_code_of: 0x1234 is stored as 0x12, then 0x34.
void put_chip_code(PageView page, std::uint16_t chip_code) {
    page.spare()[0] = static_cast<std::uint8_t>(chip_code >> 8);
    page.spare()[1] = static_cast<std::uint8_t>(chip_code);
}

DecodedMap decode_map_block(ConstBlockView block, std::span<std::uint8_t> marks) {
    DecodedMap map;
    if (block.pages() > 0 && find_geometry(chip_code_of(block.page(0))) != nullptr) {
        map.chip_code = chip_code_of(block.page(0));
    }
    for (std::size_t p = 0; p < block.pages(); ++p) {
        const auto data = block.page(p).data();
        const std::size_t at = p * page_data_bytes;
        // An empty `marks` skips the copy, leaving only the judgement of the pages.
        if (at < marks.size()) std::copy_n(data.begin(), std::min(page_data_bytes, marks.size() - at), marks.begin() + at);
        const std::uint16_t code = chip_code_of(block.page(p));
        if (find_geometry(code) == nullptr) {
            // A page of the map area without a code covers no block and says
            // so in its entries; one that does not has lost its code.
            if (p < map_area_pages && (data[0] != absent_fill || data[1] != absent_fill)) map.pages_in_order = false;
            continue;
        }
        // The count so far is also the next page expected: with codes on pages 0, 1 and 3, page 3
        // meets a count of 2.
        if (p != map.map_pages || code != map.chip_code || p >= map_area_pages) map.pages_in_order = false;
        ++map.map_pages;
    }
    return map;
}

void encode_map_block(std::span<const std::uint8_t> marks, std::size_t map_pages, std::uint16_t chip_code,
                      BlockView block) {
    // Pages past the map area or past the end of `marks` keep this fill.
    std::fill(block.bytes().begin(), block.bytes().end(), std::uint8_t{0xFF});
    for (std::size_t p = 0; p < map_area_pages && p < block.pages(); ++p) {
        const PageView page = block.page(p);
        const std::size_t at = p * page_data_bytes;
        if (at + page_data_bytes > marks.size()) break;
        if (p >= map_pages || (marks[at] == absent_fill && marks[at + 1] == absent_fill)) {
            std::fill(page.bytes().begin(), page.bytes().end(), absent_fill);
            continue;
        }
        std::copy_n(marks.begin() + at, page_data_bytes, page.data().begin());
        put_chip_code(page, chip_code);
    }
}

}  // namespace kesta::media
