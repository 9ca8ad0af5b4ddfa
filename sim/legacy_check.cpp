#include "legacy_check.h"

#include "legacy_media.h"

#include <set>

namespace sim {
namespace {

// Where the directory keeps what the check reads (little-endian numbers).
constexpr std::size_t checksum_at = 0x0D;
constexpr std::size_t entries_at = 0x80;
constexpr std::size_t entry_bytes = 128;
constexpr std::size_t max_entries = 63;
constexpr std::size_t states_at = 0x2000;
constexpr std::size_t links_at = 0x2800;
constexpr std::uint8_t state_in_use = 0x00;

struct Directory {
    std::vector<std::uint8_t> bytes;

    unsigned word(std::size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    std::uint32_t long_word(std::size_t at) const { return word(at) | std::uint32_t{word(at + 2)} << 16; }
    bool erased() const { return bytes[0] == 0xFF; }
    std::size_t files() const { return bytes[0]; }
    std::uint16_t link(std::uint16_t block) const { return static_cast<std::uint16_t>(word(links_at + 2u * block)); }
};

Directory read_directory(NandStore& store) {
    Directory directory{std::vector<std::uint8_t>(store.block_bytes())};
    store.read_block(store.layout().media_base, directory.bytes);
    directory.bytes.resize(legacy_block_bytes);
    return directory;
}

std::string name_of(std::uint16_t block) {
    return block == legacy_no_block ? "none" : std::to_string(block);
}

void check_chain(NandStore& store, const Directory& directory, std::size_t entry, std::set<std::uint16_t>& owned,
                 std::vector<std::string>& faults) {
    const std::size_t at = entries_at + entry * entry_bytes;
    const std::string file = "file " + std::to_string(entry);
    const unsigned count = directory.word(at + 2);
    std::uint16_t block = static_cast<std::uint16_t>(directory.word(at));
    std::uint16_t previous = legacy_no_block;
    for (unsigned k = 0; k < count; ++k) {
        if (block == 0 || block >= legacy_blocks) {
            faults.push_back(file + ": chain reaches block " + std::to_string(block) + " after " + std::to_string(k) +
                             " of " + std::to_string(count) + " blocks");
            return;
        }
        if (!owned.insert(block).second) {
            faults.push_back(file + ": block " + std::to_string(block) + " belongs to two chains (or loops)");
            return;
        }
        if (directory.bytes[states_at + block] != state_in_use) {
            faults.push_back(file + ": block " + std::to_string(block) + " is not marked in use");
        }
        const std::uint16_t link = directory.link(block);
        const std::uint16_t next = k + 1 == count ? legacy_no_block : link;
        if (k + 1 == count && link != 0) {
            faults.push_back(file + ": last block " + std::to_string(block) + " links on to " + std::to_string(link));
        }
        const std::optional<BlockTrailer> trailer = stored_trailer(store, block);
        if (!trailer) {
            faults.push_back(file + ": block " + std::to_string(block) + " was never written");
        } else if (trailer->next != next || trailer->previous != previous) {
            faults.push_back(file + ": block " + std::to_string(block) + " was written with neighbours " +
                             (trailer->previous ? name_of(*trailer->previous) : "malformed") + " / " +
                             (trailer->next ? name_of(*trailer->next) : "malformed") + ", the chain says " +
                             name_of(previous) + " / " + name_of(next));
        }
        previous = block;
        block = link;
    }
}

}  // namespace

std::size_t legacy_file_count(NandStore& store) {
    const Directory directory = read_directory(store);
    return directory.erased() ? 0 : directory.files();
}

std::vector<std::string> check_legacy_image(NandStore& store) {
    std::vector<std::string> faults;
    const Directory directory = read_directory(store);
    if (directory.erased()) return faults;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < directory.bytes.size(); ++i) {
        if (i < checksum_at || i >= checksum_at + 4) sum += directory.bytes[i];
    }
    if (sum != directory.long_word(checksum_at)) {
        faults.push_back("directory checksum " + std::to_string(directory.long_word(checksum_at)) +
                         " does not match its bytes (" + std::to_string(sum) + ")");
    }
    if (directory.files() > max_entries) {
        faults.push_back("directory lists " + std::to_string(directory.files()) + " files; it has room for 63");
        return faults;
    }
    std::set<std::uint16_t> owned;
    unsigned listed_blocks = 0;
    for (std::size_t entry = 0; entry < directory.files(); ++entry) {
        listed_blocks += directory.word(entries_at + entry * entry_bytes + 2);
        check_chain(store, directory, entry, owned, faults);
    }
    if (directory.word(6) != listed_blocks + 1) {
        faults.push_back("used blocks " + std::to_string(directory.word(6)) + ", but the files hold " +
                         std::to_string(listed_blocks) + " and the directory 1");
    }
    return faults;
}

}  // namespace sim
