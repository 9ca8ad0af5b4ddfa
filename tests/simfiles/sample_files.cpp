/*
 * Builds the sample files that the tests lay on a media and compare with what is read back.
 * sample_files takes the block size and the number of blocks from the layout, places each file by
 * map entry and fills it with patterned bytes; lay_files then writes the set to a store. The
 * layout must be that of the store the files are laid on, since the block numbers depend on it.
 */
#include "sample_files.h"

#include <algorithm>

namespace simfiles_tests {

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // From one byte to the next the value grows by 131 or 132 modulo 256, so neighbours always
        // differ.
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251 + seed * 17u) & 0xFF);
    }
    return bytes;
}

// Returns the size of the range that holds media_base, or 0 if no range does. sample_files
// subtracts one from the result, so it needs a layout with such a range.
std::uint32_t media_blocks(const sim::ImageLayout& layout) {
    for (const sim::BlockRange& range : layout.ranges) {
        if (range.contains(layout.media_base)) return range.count;
    }
    return 0;
}

std::vector<SampleFile> sample_files(const sim::ImageLayout& layout) {
    const std::size_t block_data = std::size_t{layout.pages_per_block} * 512;
    const std::uint32_t top = media_blocks(layout) - 1;
    auto at = [&](std::uint32_t entry) { return static_cast<std::uint16_t>(layout.media_base + entry); };

    // An mp3 file's data blocks hold its first four bytes, 2048 zero bytes,
    // then the rest; the header records the length of the audio alone.
    const std::vector<std::uint8_t> audio = pattern(block_data - 2047, 3);
    std::vector<std::uint8_t> mp3(audio.begin(), audio.begin() + 4);
    mp3.insert(mp3.end(), 2048, 0x00);
    mp3.insert(mp3.end(), audio.begin() + 4, audio.end());

    // Entries 6 to 13 and the top 13 entries are used, each at most once, so the two groups must
    // not meet on a small media.
    std::vector<SampleFile> files = {
        {{.link_block = at(6), .type = 'e', .name = "notes.etc", .file_length = std::uint32_t(2 * block_data + 300),
          .image_block = at(top), .data_blocks = {at(top - 1), at(top - 2), at(top - 3)}},
         pattern(2 * block_data + 300, 1)},
        {{.link_block = at(7), .type = 'm', .name = "Song.MP3", .file_length = std::uint32_t(audio.size()),
          .image_block = at(top - 4), .data_blocks = {at(top - 5), at(top - 6)}, .image_bytes = 512, .title_lines = 2},
         mp3},
        {{.link_block = at(8), .type = 'p', .name = "memo 1.pcm", .file_length = std::uint32_t(2 * block_data),
          .voice_code = 2, .image_block = at(top - 7), .data_blocks = {at(9), at(10)}},
         pattern(2 * block_data, 2)},
        {{.link_block = at(11), .type = 'd', .name = "readme.doc", .file_length = 1, .image_block = at(top - 8),
          .data_blocks = {at(top - 9)}},
         pattern(1, 4)},
        {{.link_block = at(12), .type = 't', .name = "phone.tel", .file_length = 0, .image_block = at(top - 10)}, {}},
        {{.link_block = at(13), .type = 'e', .name = std::string(200, 'n') + ".etc", .file_length = 777,
          .image_block = at(top - 11), .data_blocks = {at(top - 12)}},
         pattern(777, 5)},
    };
    return files;
}

void lay_files(sim::NandStore& store, const std::vector<SampleFile>& files) {
    for (const SampleFile& f : files) sim::write_file(store, f.file, f.content);
}

}  // namespace simfiles_tests
