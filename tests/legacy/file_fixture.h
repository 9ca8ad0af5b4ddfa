/*
 * Builds an emulated player that already holds files, for tests that read or change them. The
 * constructor opens the station, adds each requested file and saves the directory once at the end.
 * Adding a file sends its data blocks to the station but enters it only in the held image, so
 * block 0 knows nothing of it until a save. Reading the directory back and running the image check
 * both go to the station's store and bypass the held image, which lets a test compare the two
 * sides.
 */
#pragma once
// Files on an emulated older player, put there the way a copy does: each
// block written with its neighbours, then the directory saved.

#include "legacy/station_link.h"
#include "legacy/directory_edits.h"
#include "legacy/directory_io.h"
#include "legacy_check.h"
#include "legacy_fixture.h"

#include <cstring>
#include <string>

namespace legacy_tests {

using kesta::legacy::LegacyDirectory;

// The blocks are listed in chain order and there must be at least one, because add() takes the
// front. They should avoid block 0, which holds the directory, and blocks of other files. A kind
// of 0x00 is counted as an MP3.
struct FileSpec {
    std::string name;
    std::vector<std::uint16_t> blocks;
    std::uint8_t kind = 0x00;
    std::uint16_t flags = 0;
};

struct FilesStation : OpenStation {
    explicit FilesStation(const std::vector<FileSpec>& files = {}, const sim::LegacySpec& spec = {},
                          const sim::LegacyStationOptions& options = {}, const sim::ParallelPortOptions& port = {})
        : OpenStation(spec, options, port) {
        for (const FileSpec& file : files) add(file);
        // Without files nothing is saved: block 0 stays as the open found it and no checksum is
        // remembered, which the refresh test relies on.
        if (!files.empty()) {
            EXPECT_TRUE(kesta::legacy::save_directory(kesta::legacy::StationLink(*device)));
        }
    }

    void add(const FileSpec& file) {
        LegacyDirectory& image = device->directory;
        const std::size_t place = image.file_count;
        kesta::legacy::LegacyEntry& entry = image.entries[place];
        entry.first_block = file.blocks.front();
        entry.block_count = static_cast<std::uint16_t>(file.blocks.size());
        // The last block is left 1000 bytes short of full, so a file of three blocks has 3 *
        // block_bytes - 1000 bytes and size differs from a plain block count.
        entry.size = static_cast<std::uint32_t>(file.blocks.size() * block_bytes - 1000);
        entry.last_block_bytes = static_cast<std::uint16_t>(block_bytes - 1000);
        entry.kind = file.kind;
        // Stamps rise by one with the place, so a test can tell from the stamp which entry it was
        // given.
        entry.time_stamp = 1700000000 + static_cast<std::uint32_t>(place);
        // No terminator is added. A shorter name ends at the zeros already in the entry, and one
        // that fills the field has no end mark.
        std::memcpy(entry.name, file.name.data(), std::min(file.name.size(), sizeof entry.name));
        image.flag_areas[place].flags = file.flags;
        const std::vector<std::uint8_t> data = pattern(static_cast<std::uint8_t>(place));
        for (std::size_t k = 0; k < file.blocks.size(); ++k) {
            const std::uint16_t block = file.blocks[k];
            // For the chain 2, 5, 3, block 5 is written with previous 2 and next 3; the outer ends
            // get no_block.
            const std::uint16_t previous = k == 0 ? kesta::legacy::no_block : file.blocks[k - 1];
            const std::uint16_t next = k + 1 == file.blocks.size() ? kesta::legacy::no_block : file.blocks[k + 1];
            EXPECT_TRUE(kesta::legacy::StationLink(*device).write_block(block, std::span<const std::uint8_t, block_size_v>(data.data(), block_bytes),
                                                   previous, next));
            image.block_states[block] = kesta::legacy::state_used;
            // The directory's table marks the end of a chain with 0 where the block itself carries
            // no_block.
            image.next_block[block] = next == kesta::legacy::no_block ? 0 : next;
        }
        image.file_count = static_cast<std::uint8_t>(place + 1);
        if (file.kind == 0x00) ++image.mp3_count;
        // Used rises by as much as free falls, so the two still add up with the bad blocks to the
        // total.
        image.used_blocks = static_cast<std::uint16_t>(image.used_blocks + file.blocks.size());
        image.free_blocks = static_cast<std::uint16_t>(image.free_blocks - file.blocks.size());
    }

    // The player's own directory, as stored.
    LegacyDirectory on_player() {
        LegacyDirectory image;
        const std::vector<std::uint8_t> bytes = stored(0);
        std::memcpy(&image, bytes.data(), sizeof image);
        return image;
    }
    std::vector<std::string> check() { return sim::check_legacy_image(station.store()); }

    static constexpr std::size_t block_size_v = kesta::legacy::block_size;
};

// The length is bounded by the field because a name of full length has no terminator to stop at.
inline std::string name_at(const LegacyDirectory& image, std::size_t place) {
    return std::string(image.entries[place].name, strnlen(image.entries[place].name, sizeof image.entries[place].name));
}

// Three files: a.mp3 in block 1, b.txt in 2 -> 5 -> 3, c.mp3 in 4 -> 6.
// Everything of a directory image but the date and checksum, which every
// save rewrites.
inline std::vector<std::uint8_t> entries_and_tables(LegacyDirectory image) {
    // The image was passed by value, so clearing these fields leaves the caller's copy as it was.
    image.year = image.month = image.day = 0;
    image.checksum = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&image);
    return {p, p + sizeof image};
}

// The files take 1 + 3 + 2 = 6 blocks, 7 with the directory. The chain of b.txt is out of order
// and skips block 4, which belongs to c.mp3, so code that treated it as a run from 2 would damage
// its neighbour.
inline std::vector<FileSpec> three_files() {
    return {{"a.mp3", {1}, 0x00, 0x10}, {"b.txt", {2, 5, 3}, 0x80, 0x20}, {"c.mp3", {4, 6}, 0x00, 0x30}};
}

}  // namespace legacy_tests
