#include "media/file_ownership.h"

#include "media/file_header.h"
#include "media/file_layout.h"
#include "media/memory_map.h"
#include "media/page_cache.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kesta::media {
namespace {

class OwnershipProof {
public:
    OwnershipProof(FlashDevice& device, std::uint16_t handle, FileType type)
        : device_(device), handle_(handle), type_(type), pages_(link::block_pages(device)) {}

    FileBlocks prove() {
        FileBlocks blocks;
        blocks.owned.push_back(handle_);
        // The pages up to the list's end: the entries after it are never looked at.
        std::vector<std::uint8_t> link_block(std::size_t{pages_} * page_bytes);
        const std::uint32_t list_pages = read_list_pages(device_, handle_, link_block);
        if (list_pages == 0) {
            blocks.unreadable = true;
            return blocks;
        }
        const ConstBlockView link{std::span(link_block).first(std::size_t{list_pages} * page_bytes)};
        const std::size_t capacity = block_list_capacity(link);
        // Entry 0 naming another block says the list is not this file's own:
        // its other entries must then prove themselves block by block.
        const std::uint16_t first = decode_block_list_entry(link, 0);
        if (first != handle_ && first != no_block) blocks.left_alone.push_back(first);
        const LinkSpare spare = decode_link_spare(link);
        std::uint16_t previous = handle_;
        for (std::size_t k = 1; k < capacity; ++k) {
            const std::uint16_t block = decode_block_list_entry(link, k);
            if (block == no_block) break;
            if (std::find(blocks.owned.begin(), blocks.owned.end(), block) != blocks.owned.end() ||
                std::find(blocks.left_alone.begin(), blocks.left_alone.end(), block) != blocks.left_alone.end()) {
                continue;
            }
            const bool own = k == 1 ? image_block_is_own(block, spare) : data_block_is_own(block, k, previous);
            (own ? blocks.owned : blocks.left_alone).push_back(block);
            previous = block;
        }
        blocks.phantom = first != handle_ && blocks.owned.size() == 1 && !unreadable_;
        blocks.unreadable = unreadable_;
        return blocks;
    }

private:
    bool marked_for_type(std::uint16_t block) const {
        const int entry = entry_of(device_, block);
        return entry >= static_cast<int>(first_file_entry) && device_.memory_map[entry] == block_mark(type_);
    }

    // The link block's spare area and the header in the image block's own
    // spare areas both name it.
    bool image_block_is_own(std::uint16_t block, const LinkSpare& spare) {
        if (!marked_for_type(block) || spare.image_block != block) return false;
        // The fields looked at lie in the header's first pages.
        std::vector<std::uint8_t> image(std::size_t{pages_} * page_bytes);
        const std::uint32_t pages = read_header_pages(device_, block, false, image);
        if (pages == 0) {
            unreadable_ = true;
            return false;
        }
        const FileHeader header = decode_file_header(ConstBlockView(std::span(image).first(std::size_t{pages} * page_bytes)));
        if (header.image_block != block || type_of_text(header.type_text) != type_) return false;
        recorded_link_ = header.link_block;
        return true;
    }

    // Its tag names its place: itself, its predecessor in this list (the link
    // block for the first; packing or a relocation may have moved the link
    // block since, leaving the tag and the header naming the place it was
    // written at).
    bool data_block_is_own(std::uint16_t block, std::size_t k, std::uint16_t previous) {
        if (!marked_for_type(block)) return false;
        std::array<std::uint8_t, page_bytes> page{};
        if (!read_record_pages(device_, block, 0, 1, page)) {
            unreadable_ = true;
            return false;
        }
        const DataBlockTag tag = decode_tag(ConstPageView(page));
        const bool names_link = tag.previous_block == handle_ ||
                                (recorded_link_ && tag.previous_block == *recorded_link_);
        const bool names_previous = k == 2 ? names_link : tag.previous_block == previous;
        return tag.this_block == block && tag.sequence == k - 2 && names_previous &&
               type_of_text(tag.type_text) == type_;
    }

    FlashDevice& device_;
    std::uint16_t handle_;
    FileType type_;
    std::uint32_t pages_;
    std::optional<std::uint16_t> recorded_link_;
    bool unreadable_ = false;
};

}  // namespace

FileBlocks blocks_of_file(FlashDevice& device, std::uint16_t handle) {
    const int entry = entry_of(device, handle);
    if (entry < static_cast<int>(first_file_entry)) return {};
    const std::optional<FileType> type = type_of_link_mark(device.memory_map[entry]);
    if (!type || link::block_pages(device) == 0) return {};
    return OwnershipProof(device, handle, *type).prove();
}

std::vector<std::uint16_t> leaked_blocks(FlashDevice& device) {
    std::vector<bool> owned(map_entries, false);
    const std::size_t end = std::min<std::size_t>(device.entry_count, map_entries);
    for (std::size_t entry = first_file_entry; entry < end; ++entry) {
        if (!is_file_mark(device.memory_map[entry])) continue;
        const FileBlocks blocks = blocks_of_file(device, block_of(device, entry));
        if (blocks.phantom) continue;
        owned[entry] = true;
        for (std::uint16_t block : blocks.owned) {
            const int at = entry_of(device, block);
            if (at >= 0) owned[static_cast<std::size_t>(at)] = true;
        }
    }
    std::vector<std::uint16_t> leaked;
    for (std::size_t entry = first_file_entry; entry < map_entries; ++entry) {
        const std::uint8_t mark = device.memory_map[entry];
        const bool phantom = entry < end && is_file_mark(mark) && !owned[entry];
        if ((is_file_block_mark(mark) || phantom) && !owned[entry]) leaked.push_back(block_of(device, entry));
    }
    return leaked;
}

}  // namespace kesta::media
