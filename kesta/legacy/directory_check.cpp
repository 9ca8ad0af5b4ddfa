/*
 * Checks a directory image against itself and reports what disagrees, changing nothing. The run
 * takes the checksum first, then walks every file's chain, marking each block reached in one
 * shared set, and then compares the entry places and counters. The last pass needs that set
 * complete: it lists blocks marked in use that no chain reached. Findings gather in one result as
 * readable lines, and faults that leave the chains uncertain also clear chains_whole.
 */
#include "legacy/directory_check.h"

#include "legacy/directory_edits.h"

#include <bitset>
#include <cstdio>

namespace kesta::legacy {
namespace {

std::string hex(std::uint16_t block) {
    // Six characters and the terminator fit, as a 16-bit number never needs more than four hex
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", block);
    return text;
}

bool entry_empty(const LegacyEntry& entry) {
    // Compared byte by byte, so a stray value in any field counts, not just a first block.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&entry);
    for (std::size_t i = 0; i < sizeof entry; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

class DirectoryChecker {
public:
    explicit DirectoryChecker(const LegacyDirectory& image) : image_(image) {}

    DirectoryCheck run() {
        // An image without a directory has nothing to compare, so the result goes back with no
        // faults. Moving the result out is fine because each checker runs once.
        if (image_.file_count == no_directory) return std::move(result_);
        check_checksum();
        // This must stop the run: the loops below use file_count as the bound for entries and
        // would read past the array.
        if (image_.file_count > entry_places) {
            broken("directory lists " + std::to_string(image_.file_count) + " files; it has room for " +
                   std::to_string(entry_places));
            return std::move(result_);
        }
        unsigned listed_blocks = 0;
        for (std::size_t place = 0; place < image_.file_count; ++place) {
            listed_blocks += image_.entries[place].block_count;
            check_chain(place);
        }
        // The directory's own block is the extra one: files of 3 and 5 blocks need a used count of
        // 9.
        if (image_.used_blocks != listed_blocks + 1) {
            fault("used blocks " + std::to_string(image_.used_blocks) + ", but the files hold " +
                  std::to_string(listed_blocks) + " and the directory 1");
        }
        check_packing();
        check_counters();
        // Starts at 1 because block 0 belongs to the directory and to no chain. After a chain was
        // cut short, blocks from its unread rest can land in this list too, so unowned is to be
        // relied on only while chains_whole is true.
        for (std::uint16_t block = 1; block < total_block_numbers; ++block) {
            if (image_.block_states[block] == state_used && !owned_.test(block)) {
                fault("block " + hex(block) + " is marked in use but no file's chain holds it");
                result_.unowned.push_back(block);
            }
        }
        return std::move(result_);
    }

private:
    void fault(const std::string& line) { result_.faults.push_back(line); }
    // A fault after which no block can be said to be unowned.
    void broken(const std::string& line) {
        fault(line);
        result_.chains_whole = false;
    }

    void check_checksum() {
        const std::uint32_t sum = directory_checksum(image_);
        if (sum != image_.checksum) {
            // A mismatch doesn't end the run, so the later checks can still show where the image
            // disagrees.
            broken("directory checksum " + std::to_string(image_.checksum) + " does not match its bytes (" +
                   std::to_string(sum) + ")");
        }
    }

    void check_chain(std::size_t place) {
        const LegacyEntry& entry = image_.entries[place];
        const std::string file = "file " + std::to_string(place);
        std::uint16_t block = entry.first_block;
        // The entry's block count drives the walk, not the end mark, so even a looping chain ends.
        // An entry with a count of 0 is not walked at all.
        for (unsigned k = 0; k < entry.block_count; ++k) {
            // Checked before the number is used as an index. A chain that ends early shows up here
            // too: 5, 6, 0 with a count of 3 is reported as reaching block 0x0000 after 2 of 3
            // blocks.
            if (block == 0 || block >= total_block_numbers) {
                broken(file + ": chain reaches block " + hex(block) + " after " + std::to_string(k) + " of " +
                       std::to_string(entry.block_count) + " blocks");
                return;
            }
            // The set is kept across files, so it catches a block shared with an earlier file as
            // well as a loop: 5, 6, 5 stops at the second 5.
            if (owned_.test(block)) {
                broken(file + ": block " + hex(block) + " belongs to two chains (or loops)");
                return;
            }
            owned_.set(block);
            if (image_.block_states[block] != state_used) {
                fault(file + ": block " + hex(block) + " is not marked in use");
            }
            const std::uint16_t link = image_.next_block[block];
            // The last block must link to 0. With a count of 2, a chain 5, 6, 7 is faulted at
            // block 6, and 7 is not claimed for the file.
            if (k + 1 == entry.block_count && link != 0) {
                fault(file + ": last block " + hex(block) + " links on to " + hex(link));
            }
            block = link;
        }
    }

    // Used places are 0 to count - 1, each starting a chain; the rest are all zero.
    void check_packing() {
        for (std::size_t place = 0; place < entry_places; ++place) {
            const bool used = place < image_.file_count;
            if (used && image_.entries[place].first_block == 0) {
                fault("place " + std::to_string(place) + " is below the file count but empty");
            } else if (!used && !entry_empty(image_.entries[place])) {
                fault("place " + std::to_string(place) + " is beyond the file count but not empty");
            }
        }
    }

    // free = total - used - bad, bad = the blocks marked defective, and the
    // MP3 count matches the entries' kinds.
    void check_counters() {
        // Taken as int so that the expected figure can go below zero and be reported as it is:
        // total 10, used 9 and bad 3 give -2.
        const int total = image_.total_blocks;
        const int used = image_.used_blocks;
        const int bad = image_.bad_blocks;
        if (image_.free_blocks != total - used - bad) {
            fault("free blocks " + std::to_string(image_.free_blocks) + ", but total " + std::to_string(total) +
                  " - used " + std::to_string(used) + " - bad " + std::to_string(bad) + " is " +
                  std::to_string(total - used - bad));
        }
        std::size_t defective = 0;
        for (std::uint8_t state : image_.block_states) defective += state == state_defective ? 1 : 0;
        if (defective != static_cast<std::size_t>(bad)) {
            fault("bad blocks " + std::to_string(bad) + ", but " + std::to_string(defective) +
                  " blocks are marked defective");
        }
        std::size_t mp3 = 0;
        // Counts only places below file_count, which run has already held to the room in the
        // array; an all-zero unused place would otherwise pass for kind 0x00.
        for (std::size_t place = 0; place < image_.file_count; ++place) mp3 += image_.entries[place].kind == 0x00 ? 1 : 0;
        if (image_.mp3_count != mp3) {
            fault("MP3 count " + std::to_string(image_.mp3_count) + ", but " + std::to_string(mp3) +
                  " entries are MP3 files");
        }
    }

    // Held by reference, so the image must outlive the checker; check_directory uses it up within
    // one expression.
    const LegacyDirectory& image_;
    std::bitset<total_block_numbers> owned_;
    DirectoryCheck result_;
};

}  // namespace

DirectoryCheck check_directory(const LegacyDirectory& image) { return DirectoryChecker(image).run(); }

}  // namespace kesta::legacy
