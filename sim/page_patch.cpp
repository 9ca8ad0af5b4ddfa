/*
 * Overwrites a byte range inside one page by reading its block, changing the copy and writing the
 * block back. All range checks throw before the store is touched.
 */
#include "page_patch.h"

#include "block_text.h"
#include <algorithm>
#include <string>
#include <vector>

namespace sim {

void patch_page(NandStore& store, std::uint16_t block, std::uint16_t page, std::size_t offset,
                std::span<const std::uint8_t> bytes) {
    if (!store.exists(block)) throw ImageError("block " + block_hex(block) + " is not in the image");
    if (page >= store.pages_per_block()) {
        throw ImageError("a block has pages 0 to " + std::to_string(store.pages_per_block() - 1));
    }
    // Comparing with the room left avoids overflow in offset + size: in a 528-byte page, offset
    // 520 leaves 8 bytes.
    if (offset > store.page_bytes() || bytes.size() > store.page_bytes() - offset) {
        throw ImageError(std::to_string(bytes.size()) + " bytes from offset " + std::to_string(offset) +
                         " do not fit a page of " + std::to_string(store.page_bytes()) + " bytes");
    }
    // The whole block is rewritten: a page write on flash could only clear bits.
    std::vector<std::uint8_t> content(store.block_bytes());
    store.read_block(block, content);
    // Pages lie end to end with their spare bytes, so page 2, offset 512 is byte 1568 for 528-byte
    // pages.
    std::copy(bytes.begin(), bytes.end(), content.begin() + std::ptrdiff_t(page * store.page_bytes() + offset));
    store.write_block(block, content);
}

}  // namespace sim
