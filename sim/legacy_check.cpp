/*
 * Lists the files of a legacy image and looks for contradictions in its directory. Each public
 * function reads the directory block once into a Directory and works on that copy; only the chain
 * check returns to the store, for the trailers of the data blocks. The check gathers its findings
 * as texts in one list, and an empty list means it found none. The file count is tested before it
 * is used to index entries, and the chains are walked before the search for unowned blocks, which
 * needs the set they fill.
 */
#include "legacy_check.h"

#include "block_text.h"
#include "legacy_media.h"

#include <cstring>
#include <set>

namespace sim {
namespace {

// Where the directory keeps what the check reads (little-endian numbers).
constexpr std::size_t checksum_at = 0x0D;
constexpr std::size_t entries_at = 0x80;
// 63 entries of 128 bytes from 0x80 end exactly at 0x2000, where the block states begin.
constexpr std::size_t entry_bytes = 128;
constexpr std::size_t max_entries = 63;
// One byte per block, indexed by block number; the links take two bytes per block.
constexpr std::size_t states_at = 0x2000;
constexpr std::size_t links_at = 0x2800;
constexpr std::uint8_t state_in_use = 0x00;
constexpr std::uint8_t state_defective = 0x0F;
// The flags of place 2 are at 0x4082 + 2 * 256 = 0x4282.
constexpr std::size_t flags_at = 0x4082;
constexpr std::size_t flag_area_bytes = 256;

// The accessors do no range checks, so callers must bound a place or block number first.
struct Directory {
    std::vector<std::uint8_t> bytes;

    unsigned word(std::size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    std::uint32_t long_word(std::size_t at) const { return word(at) | std::uint32_t{word(at + 2)} << 16; }
    // Byte 0 is also the file count. 0xFF would be 255 files, more than the directory can hold, so
    // the two meanings do not collide.
    bool erased() const { return bytes[0] == 0xFF; }
    std::size_t files() const { return bytes[0]; }
    std::uint16_t link(std::uint16_t block) const { return static_cast<std::uint16_t>(word(links_at + 2u * block)); }
    std::size_t entry(std::size_t place) const { return entries_at + place * entry_bytes; }
    bool entry_empty(std::size_t place) const {
        for (std::size_t i = 0; i < entry_bytes; ++i) {
            if (bytes[entry(place) + i] != 0) return false;
        }
        return true;
    }
};

Directory read_directory(NandStore& store) {
    // The read needs a buffer of the store's block size; afterwards it is set to
    // legacy_block_bytes, the length the checksum runs over.
    Directory directory{std::vector<std::uint8_t>(store.block_bytes())};
    store.read_block(store.layout().media_base, directory.bytes);
    directory.bytes.resize(legacy_block_bytes);
    return directory;
}

std::string name_of(std::uint16_t block) {
    return block == legacy_no_block ? "none" : block_hex(block);
}

// Follows a file's links for as many blocks as its entry states and compares each block's trailer
// with the neighbours the chain gives it. For a file of blocks 5 and 9, block 5 must name none / 9
// and block 9 must name 5 / none. It stops early only where the chain cannot be followed any
// further.
void check_chain(NandStore& store, const Directory& directory, std::size_t entry, std::set<std::uint16_t>& owned,
                 std::vector<std::string>& faults) {
    const std::size_t at = entries_at + entry * entry_bytes;
    const std::string file = "file " + std::to_string(entry);
    const unsigned count = directory.word(at + 2);
    std::uint16_t block = static_cast<std::uint16_t>(directory.word(at));
    std::uint16_t previous = legacy_no_block;
    for (unsigned k = 0; k < count; ++k) {
        // Tested before the number indexes the states and links. Block 0 is no valid member, since
        // a link of 0 ends a chain; a chain that ends too soon is therefore reported here.
        if (block == 0 || block >= legacy_blocks) {
            faults.push_back(file + ": chain reaches block " + block_hex(block) + " after " + std::to_string(k) +
                             " of " + std::to_string(count) + " blocks");
            return;
        }
        // The set is shared by all files, so a failed insert means either another file's block or
        // one this chain has already passed.
        if (!owned.insert(block).second) {
            faults.push_back(file + ": block " + block_hex(block) + " belongs to two chains (or loops)");
            return;
        }
        // The link can still be followed, so the walk goes on after this finding.
        if (directory.bytes[states_at + block] != state_in_use) {
            faults.push_back(file + ": block " + block_hex(block) + " is not marked in use");
        }
        const std::uint16_t link = directory.link(block);
        // The end has two forms: the directory stores link 0 for the last block, while its trailer
        // holds legacy_no_block.
        const std::uint16_t next = k + 1 == count ? legacy_no_block : link;
        if (k + 1 == count && link != 0) {
            faults.push_back(file + ": last block " + block_hex(block) + " links on to " + block_hex(link));
        }
        const std::optional<BlockTrailer> trailer = stored_trailer(store, block);
        if (!trailer) {
            // A malformed neighbour is an empty optional, which equals no block number, so it
            // counts as a mismatch and is printed as such.
            faults.push_back(file + ": block " + block_hex(block) + " was never written");
        } else if (trailer->next != next || trailer->previous != previous) {
            faults.push_back(file + ": block " + block_hex(block) + " was written with neighbours " +
                             (trailer->previous ? name_of(*trailer->previous) : "malformed") + " / " +
                             (trailer->next ? name_of(*trailer->next) : "malformed") + ", the chain says " +
                             name_of(previous) + " / " + name_of(next));
        }
        previous = block;
        block = link;
    }
}

// Used places are 0 to count - 1, each starting a chain; the rest are all zero.
void check_packing(const Directory& directory, std::vector<std::string>& faults) {
    for (std::size_t place = 0; place < max_entries; ++place) {
        const bool used = place < directory.files();
        // A used place counts as empty when its first block is 0, whereas an unused one must have
        // all 128 bytes zero.
        if (used && directory.word(directory.entry(place)) == 0) {
            faults.push_back("place " + std::to_string(place) + " is below the file count but empty");
        } else if (!used && !directory.entry_empty(place)) {
            faults.push_back("place " + std::to_string(place) + " is beyond the file count but not empty");
        }
    }
}

// free = total - used - bad, and the MP3 count matches the entries' kinds.
void check_counters(const Directory& directory, std::vector<std::string>& faults) {
    // Signed numbers let the difference go below zero: total 10, used 9 and bad 3 is reported as
    // -2 instead of a huge value.
    const int total = static_cast<int>(directory.word(4));
    const int used = static_cast<int>(directory.word(6));
    const int bad = static_cast<int>(directory.word(10));
    const int free = static_cast<int>(directory.word(8));
    if (free != total - used - bad) {
        faults.push_back("free blocks " + std::to_string(free) + ", but total " + std::to_string(total) + " - used " +
                         std::to_string(used) + " - bad " + std::to_string(bad) + " is " +
                         std::to_string(total - used - bad));
    }
    // The counter is compared with the state bytes, block 0 included.
    std::size_t defective = 0;
    for (std::uint16_t block = 0; block < legacy_blocks; ++block) {
        if (directory.bytes[states_at + block] == state_defective) ++defective;
    }
    if (defective != static_cast<std::size_t>(bad)) {
        faults.push_back("bad blocks " + std::to_string(bad) + ", but " + std::to_string(defective) +
                         " blocks are marked defective");
    }
    std::size_t mp3 = 0;
    for (std::size_t place = 0; place < directory.files(); ++place) {
        if (directory.bytes[directory.entry(place) + 0x0A] == 0x00) ++mp3;
    }
    if (directory.bytes[0x0C] != mp3) {
        faults.push_back("MP3 count " + std::to_string(directory.bytes[0x0C]) + ", but " + std::to_string(mp3) +
                         " entries are MP3 files");
    }
}

}  // namespace

std::vector<LegacyFileView> list_legacy_files(NandStore& store) {
    const Directory directory = read_directory(store);
    std::vector<LegacyFileView> files;
    // A count above 63 would lead past the entry area, so such a directory yields an empty list,
    // as an erased one does.
    if (directory.erased() || directory.files() > max_entries) return files;
    for (std::size_t place = 0; place < directory.files(); ++place) {
        const std::size_t at = directory.entry(place);
        const auto* name = reinterpret_cast<const char*>(&directory.bytes[at + 0x14]);
        LegacyFileView view;
        // The name field runs from 0x14 to the end of the entry, 108 bytes. The limit stops a name
        // without a NUL from running into the next entry.
        view.name.assign(name, strnlen(name, 108));
        view.size = directory.long_word(at + 0x06);
        view.mp3 = directory.bytes[at + 0x0A] == 0x00;
        view.first_block = static_cast<std::uint16_t>(directory.word(at));
        view.block_count = static_cast<std::uint16_t>(directory.word(at + 2));
        view.flags = static_cast<std::uint16_t>(directory.word(flags_at + place * flag_area_bytes));
        files.push_back(view);
    }
    return files;
}

// Returns the stored count as it is, even above 63, where list_legacy_files returns no files.
std::size_t legacy_file_count(NandStore& store) {
    const Directory directory = read_directory(store);
    return directory.erased() ? 0 : directory.files();
}

std::vector<std::string> check_legacy_image(NandStore& store) {
    std::vector<std::string> faults;
    const Directory directory = read_directory(store);
    // An erased directory holds no counters or chains to compare, so it yields no findings.
    if (directory.erased()) return faults;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < directory.bytes.size(); ++i) {
        // The sum adds up single bytes and leaves out the four that store it, 0x0D to 0x10.
        if (i < checksum_at || i >= checksum_at + 4) sum += directory.bytes[i];
    }
    if (sum != directory.long_word(checksum_at)) {
        faults.push_back("directory checksum " + std::to_string(directory.long_word(checksum_at)) +
                         " does not match its bytes (" + std::to_string(sum) + ")");
    }
    // Everything below indexes entries by the file count, so the check ends here.
    if (directory.files() > max_entries) {
        faults.push_back("directory lists " + std::to_string(directory.files()) + " files; it has room for 63");
        return faults;
    }
    std::set<std::uint16_t> owned;
    unsigned listed_blocks = 0;
    for (std::size_t entry = 0; entry < directory.files(); ++entry) {
        // Adds the count the entry states, even if its chain then turns out to be broken.
        listed_blocks += directory.word(entries_at + entry * entry_bytes + 2);
        check_chain(store, directory, entry, owned, faults);
    }
    // The directory's own block counts as used: files of 3 and 4 blocks make 8.
    if (directory.word(6) != listed_blocks + 1) {
        faults.push_back("used blocks " + std::to_string(directory.word(6)) + ", but the files hold " +
                         std::to_string(listed_blocks) + " and the directory 1");
    }
    check_packing(directory, faults);
    check_counters(directory, faults);
    // Starts at 1 because block 0 can be in no chain. Blocks behind the point where a chain broke
    // off are not in the set, so they are reported here as well.
    for (std::uint16_t block = 1; block < legacy_blocks; ++block) {
        if (directory.bytes[states_at + block] == state_in_use && owned.count(block) == 0) {
            faults.push_back("block " + block_hex(block) + " is marked in use but no file's chain holds it");
        }
    }
    return faults;
}

}  // namespace sim
