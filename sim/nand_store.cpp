/*
 * Serves block and page accesses from a cache of whole blocks, each filled from the image on first
 * use, or with 0xFF when there is no image. Page writes and erases end in write_block, which
 * updates the cache and then the image, so the bad-block and range rules for storing hold there
 * too. Reads of unsteady blocks are altered in the caller's buffer, never in the cache.
 */
#include "nand_store.h"

#include <algorithm>
#include <cstring>

namespace sim {

NandStore::NandStore(ImageLayout layout) : layout_(std::move(layout)) { layout_.validate(); }

// Members are initialised in declaration order, layout_ before image_, so the layout is read
// before the pointer is moved away.
NandStore::NandStore(std::unique_ptr<ImageFile> image)
    : layout_(image->layout()), image_(std::move(image)) {}

// The returned reference survives later insertions into the map but not claim(), which clears it.
std::vector<std::uint8_t>& NandStore::cached(std::uint16_t block) {
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        std::vector<std::uint8_t> content(block_bytes(), 0xFF);
        if (image_) image_->read_block(block, content);
        it = blocks_.emplace(block, std::move(content)).first;
    }
    return it->second;
}

platform::FileClaimResult NandStore::claim() {
    if (!image_) return {true, 0, 0};
    const platform::FileClaimResult result = image_->claim(platform::ClaimMode::exclusive);
    if (result.taken) blocks_.clear();
    return result;
}

void NandStore::release() {
    if (image_) image_->release_claim();
}

void NandStore::read_block(std::uint16_t block, std::span<std::uint8_t> out) {
    if (is_bad(block)) {
        std::fill(out.begin(), out.end(), std::uint8_t{0x00});
    } else if (!exists(block)) {
        std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
    } else {
        const std::vector<std::uint8_t>& content = cached(block);
        std::copy_n(content.begin(), std::min(out.size(), content.size()), out.begin());
        spoil_if_unsteady(block, out);
    }
}

void NandStore::spoil_if_unsteady(std::uint16_t block, std::span<std::uint8_t> out) {
    if (unsteady_.count(block) == 0 || out.empty()) return;
    // One counter serves all unsteady blocks: successive full-block reads flip byte 0, then 1, up
    // to 255, then 0 again.
    const std::size_t at = unsteady_reads_++ % std::min<std::size_t>(256, out.size());
    out[at] = static_cast<std::uint8_t>(out[at] ^ 0x01);
}

void NandStore::read_page(std::uint16_t block, std::uint16_t page, std::span<std::uint8_t> out) {
    if (is_bad(block) || !exists(block) || page >= pages_per_block()) {
        std::fill(out.begin(), out.end(), is_bad(block) ? std::uint8_t{0x00} : std::uint8_t{0xFF});
        return;
    }
    const std::vector<std::uint8_t>& content = cached(block);
    std::copy_n(content.begin() + std::ptrdiff_t(std::size_t{page} * page_bytes()),
                std::min(out.size(), page_bytes()), out.begin());
    if (page == 0) spoil_if_unsteady(block, out);
}

void NandStore::write_block(std::uint16_t block, std::span<const std::uint8_t> data) {
    if (is_bad(block) || !exists(block)) return;
    std::vector<std::uint8_t>& content = cached(block);
    // Data shorter than a block replaces only its start; the image still receives the whole cached
    // block.
    std::copy_n(data.begin(), std::min(data.size(), content.size()), content.begin());
    if (image_) image_->write_block(block, content);
    ++block_writes_;
}

void NandStore::write_page(std::uint16_t block, std::uint16_t page, std::span<const std::uint8_t> data) {
    if (is_bad(block) || !exists(block) || page >= pages_per_block()) return;
    // A copy, not a reference: the cache changes only inside write_block, and the page costs one
    // block write.
    std::vector<std::uint8_t> content = cached(block);
    std::copy_n(data.begin(), std::min(data.size(), page_bytes()),
                content.begin() + std::ptrdiff_t(std::size_t{page} * page_bytes()));
    write_block(block, content);
}

void NandStore::erase_block(std::uint16_t block) {
    write_block(block, std::vector<std::uint8_t>(block_bytes(), 0xFF));
}

}  // namespace sim
