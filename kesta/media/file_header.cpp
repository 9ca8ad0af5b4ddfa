/*
 * Reads a file's header and block list from flash, starting from its handle, the number of its
 * link block. The map gives the type, word 1 of the link block names the image block, and the map
 * must confirm that block before its spare areas are decoded. The header then leads
 * read_block_list back to the link block for the full list. Both of these readers use the device's
 * block_buffer, so each overwrites the raw pages the other left there.
 */
#include "media/file_header.h"

#include "link/player_link.h"
#include "media/memory_map.h"
#include "media/page_cache.h"

#include <algorithm>
#include <array>

namespace kesta::media {
namespace {

// Header bytes 0 to 19 (type, counts, blocks, length) lie in pages 0 and 1;
// the name starts at byte 20 and the header ends with page 17's spare area.
constexpr std::uint32_t fixed_field_pages = 2;
// Must stay equal to the name offset that encode_file_header and decode_file_header use.
constexpr std::size_t name_at = 20;
// Rounded up: 280 header bytes at 16 a page take 18 pages, the last holding only 8 of them.
constexpr std::uint32_t header_pages = (file_header_bytes + spare_bytes - 1) / spare_bytes;

// Whether the header bytes in these pages' spare areas hold the name's end.
bool name_ends_in(ConstBlockView image) {
    for (std::size_t p = 0; p < image.pages(); ++p) {
        const auto spare = image.page(p).spare();
        for (std::size_t i = 0; i < spare_bytes; ++i) {
            // Position in the header, counted from page 0, so the view must start at the block's
            // first page. Page 1 covers bytes 16 to 31, which is why a name of up to 11 characters
            // ends within the fixed pages. Bytes before the name are skipped, since a zero in a
            // count or length ends nothing.
            const std::size_t at = p * spare_bytes + i;
            if (at >= name_at && at < file_header_bytes && (spare[i] == 0x00 || spare[i] == 0xFF)) return true;
        }
    }
    return false;
}

}  // namespace

ConstBlockView device_block(const FlashDevice& device) {
    // The block size must fit block_buffer, as first() does not check it in an ordinary build.
    return ConstBlockView(std::span(device.block_buffer).first(link::block_pages(device) * page_bytes));
}

std::uint16_t read_page_word(FlashDevice& device, std::uint16_t block, std::size_t word) {
    std::array<std::uint8_t, page_bytes> page{};
    if (word >= page_data_bytes / 2) return 0;
    if (!read_record_pages(device, block, 0, 1, page)) return 0;
    const std::uint16_t value = decode_block_list_entry(ConstBlockView(page), word);
    // An unused entry becomes 0, so callers have a single value for no block.
    return value == no_block ? 0 : value;
}

std::uint16_t owned_image_block(FlashDevice& device, std::uint16_t handle) {
    const int link_entry = entry_of(device, handle);
    if (link_entry < 0) return 0;
    const std::optional<FileType> type = type_of_link_mark(device.memory_map[link_entry]);
    if (!type) return 0;
    const std::uint16_t image_block = read_page_word(device, handle, 1);
    const int image_entry = entry_of(device, image_block);
    // The number comes from flash, so the map has to agree with it: the entry must lie past the
    // first two and carry the same type as the link block. Otherwise a damaged list could pass off
    // another block as this file's image.
    if (image_block == 0 || image_entry < 2 || device.memory_map[image_entry] != block_mark(*type)) {
        device.last_error = media_damaged;
        return 0;
    }
    return image_block;
}

std::uint32_t read_header_pages(FlashDevice& device, std::uint16_t image_block, bool whole_name,
                                std::span<std::uint8_t> out) {
    const std::uint32_t block_pages = link::block_pages(device);
    const std::uint32_t last = std::min(block_pages, whole_name ? header_pages : fixed_field_pages);
    std::uint32_t pages = std::min(block_pages, fixed_field_pages);
    if (pages == 0 || !read_record_pages(device, image_block, 0, pages, out)) return 0;
    // Pages are added one at a time until the name ends. A 20-character name has its end at byte
    // 40, in page 2, so 3 pages are read instead of 18. Without whole_name, last equals pages and
    // the loop does not run.
    while (pages < last && !name_ends_in(ConstBlockView(out.first(std::size_t{pages} * page_bytes)))) {
        if (!read_record_pages(device, image_block, pages, 1, out.subspan(std::size_t{pages} * page_bytes))) return 0;
        ++pages;
    }
    return pages;
}

std::uint32_t read_list_pages(FlashDevice& device, std::uint16_t link_block, std::span<std::uint8_t> out) {
    constexpr std::size_t per_page = page_data_bytes / 2;
    const std::uint32_t block_pages = link::block_pages(device);
    for (std::uint32_t p = 0; p < block_pages; ++p) {
        if (!read_record_pages(device, link_block, p, 1, out.subspan(std::size_t{p} * page_bytes))) return 0;
        const ConstBlockView page(out.subspan(std::size_t{p} * page_bytes, page_bytes));
        for (std::size_t i = 0; i < per_page; ++i) {
            // The end mark's own page is included: for a list of 300 entries the mark is entry
            // 300, in page 1, and the result is 2.
            if (decode_block_list_entry(page, i) == no_block) return p + 1;
        }
    }
    return block_pages;
}

std::uint16_t read_file_header(FlashDevice& device, std::uint16_t handle, FileHeader& header) {
    const std::uint16_t image_block = owned_image_block(device, handle);
    if (image_block == 0) return 0;
    const std::uint32_t pages = read_header_pages(device, image_block, true, device.block_buffer);
    if (pages == 0) return 0;
    // Only the pages just read are decoded, because the rest of the buffer may still hold another
    // block.
    header = decode_file_header(ConstBlockView(std::span(device.block_buffer).first(std::size_t{pages} * page_bytes)));
    // The handle replaces the link block number stored in the header, so read_block_list follows
    // the block the caller named.
    header.link_block = handle;
    return type_of_text(header.type_text).value_or(type_etc);
}

std::uint16_t read_block_list(FlashDevice& device, const FileHeader& header) {
    // Widened before adding, so a damaged count of 0xFFFF becomes 65537 and fails the bounds below
    // instead of wrapping to 1.
    const std::uint32_t entries = std::uint32_t{header.block_count} + 2;
    const std::size_t capacity = std::size_t{link::block_pages(device)} * page_data_bytes / 2;
    if (entries > capacity || entries > link::block_list_entries) return 0;
    if (entry_of(device, header.link_block) < 0) return 0;
    // Two bytes an entry, rounded up to whole pages: 257 entries are 514 bytes and need 2 pages.
    const auto pages = static_cast<std::uint32_t>((std::size_t{entries} * 2 + page_data_bytes - 1) / page_data_bytes);
    if (!read_record_pages(device, header.link_block, 0, pages, device.block_buffer)) return 0;
    const std::size_t read = decode_block_list(
        ConstBlockView(std::span(device.block_buffer).first(std::size_t{pages} * page_bytes)), device.block_list);
    // Clears what an earlier, longer list left behind. The decoded part covers whole pages, so it
    // can run past the entries counted in the result.
    std::fill(device.block_list + read, device.block_list + capacity, no_block);
    return static_cast<std::uint16_t>(entries);
}

}  // namespace kesta::media
