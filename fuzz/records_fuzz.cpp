// The on-flash record decoders, fed raw blocks directly (no port, no
// emulator): whatever the bytes, every decoder stays inside the block, and
// what it decodes encodes back to the same bytes (or, where decoding
// normalises, to bytes that decode the same).
#include "media/block_view.h"
#include "media/file_layout.h"
#include "media/map_block.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace media = kesta::media;

void require(bool holds) {
    if (!holds) std::abort();
}

bool same_header(const media::FileHeader& a, const media::FileHeader& b) {
    return std::memcmp(a.type_text, b.type_text, 3) == 0 && a.voice_code == b.voice_code &&
           a.block_count == b.block_count && a.link_block == b.link_block && a.image_block == b.image_block &&
           a.first_data_block == b.first_data_block && a.image_bytes == b.image_bytes &&
           a.title_lines == b.title_lines && a.file_length == b.file_length &&
           std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

// A scratch block of the same size, kept from run to run: allocating it each
// time would cost more than the decoders. Every encoder writes all the bytes
// its decoder reads back, so what the block held before does not matter.
std::span<std::uint8_t> scratch_of(media::ConstBlockView block) {
    static std::vector<std::uint8_t> scratch(32 * media::page_bytes);
    return std::span(scratch).first(block.bytes().size());
}

void header_round_trip(media::ConstBlockView block) {
    const media::FileHeader header = media::decode_file_header(block);
    require(header.name[media::name_bytes - 1] == '\0');
    const std::span<std::uint8_t> copy = scratch_of(block);
    media::encode_file_header(header, media::BlockView(copy));
    require(same_header(media::decode_file_header(media::ConstBlockView(copy)), header));
    media::type_of_text(header.type_text);
}

void tag_round_trip(media::ConstBlockView block) {
    if (block.pages() == 0) return;
    const media::DataBlockTag tag = media::decode_tag(block.page(0));
    std::array<std::uint8_t, media::page_bytes> page{};
    media::encode_tag(tag, media::PageView(page));
    const auto spare = block.page(0).spare();
    require(std::equal(spare.begin(), spare.end(), media::ConstPageView(page).spare().begin()));
}

void link_round_trip(media::ConstBlockView block) {
    const media::BlockView view(scratch_of(block));
    const media::LinkSpare spare = media::decode_link_spare(block);
    media::encode_link_spare(spare, view);
    const media::LinkSpare again = media::decode_link_spare(media::ConstBlockView(view));
    require(std::memcmp(spare.type_letters, again.type_letters, 3) == 0 && spare.voice_code == again.voice_code &&
            spare.image_block == again.image_block);

    const MusicRatingsRecord ratings = media::decode_ratings(block);
    media::encode_ratings(ratings, view);
    const MusicRatingsRecord ratings_again = media::decode_ratings(media::ConstBlockView(view));
    require(std::memcmp(&ratings, &ratings_again, sizeof ratings) == 0);

    static std::vector<std::uint16_t> list_space(8192 + 3);
    const std::span<std::uint16_t> list = std::span(list_space).first(media::block_list_capacity(block) + 3);
    const std::size_t entries = media::decode_block_list(block, list);
    require(entries == media::block_list_capacity(block));
    media::encode_block_list(list.first(entries), view);
    for (std::size_t p = 0; p < block.pages(); ++p) {
        const auto before = block.page(p).data();
        require(std::equal(before.begin(), before.end(), view.page(p).data().begin()));
    }
    require(media::decode_block_list_entry(block, entries) == media::no_block);
}

void map_round_trip(media::ConstBlockView block) {
    static std::vector<std::uint8_t> marks_space(16384);
    static std::vector<std::uint8_t> marks_again_space(16384);
    // As many marks as the block's pages hold: decoding fills them all.
    const std::span<std::uint8_t> marks = std::span(marks_space).first(block.data_bytes());
    const std::span<std::uint8_t> marks_again = std::span(marks_again_space).first(block.data_bytes());
    const media::DecodedMap map = media::decode_map_block(block, marks);
    require(map.map_pages <= block.pages());
    if (!map.pages_in_order || map.map_pages == 0) return;
    // A whole map encodes back to the pages it came from.
    const std::span<std::uint8_t> copy = scratch_of(block);
    media::encode_map_block(marks, map.map_pages, map.chip_code, media::BlockView(copy));
    const media::DecodedMap again = media::decode_map_block(media::ConstBlockView(copy), marks_again);
    for (std::size_t p = 0; p < map.map_pages; ++p) {
        const bool absent = marks[p * 512] == media::absent_fill && marks[p * 512 + 1] == media::absent_fill;
        if (absent) continue;
        require(std::equal(marks.begin() + std::ptrdiff_t(p * 512), marks.begin() + std::ptrdiff_t(p * 512 + 512),
                           marks_again.begin() + std::ptrdiff_t(p * 512)));
    }
    require(again.map_pages <= map.map_pages);
}

}  // namespace

// The first byte picks a 16- or 32-page block (or a short buffer with a
// partial page); the rest is the block, repeated to fill it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr std::size_t page_counts[] = {16, 32, 1, 0};
    std::size_t bytes = page_counts[data[0] % std::size(page_counts)] * media::page_bytes;
    if (bytes == 0) bytes = std::min(size, 32 * media::page_bytes);  // partial pages included
    static std::vector<std::uint8_t> space;
    space.resize(bytes);
    // The input, then copies of what is filled so far, doubling each time.
    std::size_t filled = std::min(size - 1, bytes);
    std::memcpy(space.data(), data + 1, filled);
    while (filled < bytes) {
        const std::size_t more = std::min(filled, bytes - filled);
        std::memcpy(space.data() + filled, space.data(), more);
        filled += more;
    }
    const media::ConstBlockView view(space);
    header_round_trip(view);
    tag_round_trip(view);
    link_round_trip(view);
    map_round_trip(view);
    return 0;
}
