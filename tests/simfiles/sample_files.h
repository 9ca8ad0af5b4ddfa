#pragma once
// A set of files of every type for a media, placed as the library places
// them: link blocks low, image and data blocks taken from the top down, pcm
// data blocks from the bottom up. Sizes are chosen against the block size so
// that files end mid-block, on a block boundary, within one byte, and with
// no data at all.

#include "fresh_media.h"
#include "player_files.h"

#include <cstdint>
#include <vector>

namespace simfiles_tests {

struct SampleFile {
    sim::PlayerFile file;
    std::vector<std::uint8_t> content;
};

// Bytes that differ from their neighbours and from one seed to another.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed);

// Blocks of the media that the map describes (its base block first).
std::uint32_t media_blocks(const sim::ImageLayout& layout);

std::vector<SampleFile> sample_files(const sim::ImageLayout& layout);
void lay_files(sim::NandStore& store, const std::vector<SampleFile>& files);

}  // namespace simfiles_tests
