#include "legacy/directory_edits.h"

#include "legacy/directory_io.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace kesta::legacy {
namespace {

using BlockSet = std::bitset<total_block_numbers>;

bool is_chain_block(std::uint16_t block) { return block >= 1 && block < total_block_numbers; }

// Calls visit(block) for each block of the entry's chain, at most its block
// count of them (no chain can be longer than the blocks after block 0), and
// stops at the first link that cannot name a file's block.
template <class Visit>
void walk_chain(const LegacyDirectory& image, const LegacyEntry& entry, Visit visit) {
    const unsigned limit = std::min<unsigned>(entry.block_count, total_block_numbers - 1u);
    std::uint16_t block = entry.first_block;
    for (unsigned k = 0; k < limit && is_chain_block(block); ++k) {
        const std::uint16_t next = image.next_block[block];
        visit(block);
        block = next;
    }
}

BlockSet blocks_of_others(const LegacyDirectory& image, std::size_t place) {
    BlockSet held;
    for (std::size_t other = 0; other < used_places(image); ++other) {
        if (other != place) walk_chain(image, image.entries[other], [&](std::uint16_t block) { held.set(block); });
    }
    return held;
}

std::uint16_t free_chain(LegacyDirectory& image, std::size_t place) {
    const BlockSet held = blocks_of_others(image, place);
    std::uint16_t freed = 0;
    walk_chain(image, image.entries[place], [&](std::uint16_t block) {
        if (held.test(block)) return;
        image.next_block[block] = unlinked;
        if (image.block_states[block] == state_used) {
            image.block_states[block] = state_free;
            ++freed;
        }
    });
    return freed;
}

std::uint16_t& flag_word(LegacyDirectory& image, std::size_t place) { return image.flag_areas[place].flags; }

}  // namespace

std::size_t used_places(const LegacyDirectory& image) {
    return image.file_count <= entry_places ? image.file_count : 0;
}

bool is_file_place(const LegacyDirectory& image, long place) {
    return place >= 0 && static_cast<std::size_t>(place) < used_places(image) &&
           is_chain_block(image.entries[place].first_block);
}

void free_unowned_blocks(LegacyDirectory& image, std::span<const std::uint16_t> blocks) {
    for (std::uint16_t block : blocks) {
        if (!is_chain_block(block) || image.block_states[block] != state_used) continue;
        image.block_states[block] = state_free;
        image.next_block[block] = unlinked;
    }
    // A leaked block may or may not have been counted as used: the count is
    // taken anew from the states, which now hold only the chains and block 0.
    const auto in_use = std::count(std::begin(image.block_states), std::end(image.block_states), state_used);
    image.used_blocks = static_cast<std::uint16_t>(std::max<long>(1, in_use));
    image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
}

void remove_file(LegacyDirectory& image, std::size_t place) {
    const LegacyEntry& entry = image.entries[place];
    const bool mp3 = entry.kind == 0x00;
    const std::uint16_t freed = free_chain(image, place);
    image.used_blocks = static_cast<std::uint16_t>(std::max(1, int{image.used_blocks} - int{freed}));
    image.free_blocks = static_cast<std::uint16_t>(std::min(int{image.total_blocks}, int{image.free_blocks} + freed));
    image.file_count = static_cast<std::uint8_t>(image.file_count - 1);
    if (mp3 && image.mp3_count > 0) image.mp3_count = static_cast<std::uint8_t>(image.mp3_count - 1);
    const std::size_t last = entry_places - 1;
    std::memmove(&image.entries[place], &image.entries[place + 1], (last - place) * sizeof(LegacyEntry));
    std::memset(&image.entries[last], 0, sizeof(LegacyEntry));
    for (std::size_t p = place; p < last; ++p) flag_word(image, p) = flag_word(image, p + 1);
    flag_word(image, last) = 0;
}

bool name_fits(const char* name) {
    if (name == nullptr) return false;
    const std::size_t length = strnlen(name, name_bytes);
    return length >= 1 && length <= max_name_length;
}

void set_name(LegacyEntry& entry, const char* name) {
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, name, strnlen(name, max_name_length));
}

bool is_reorder_of(const LegacyDirectory& image, const std::uint16_t* list, std::uint16_t count) {
    if (count > used_places(image) || (count != 0 && list == nullptr)) return false;
    std::bitset<entry_places> seen;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (list[i] >= count || seen.test(list[i])) return false;
        seen.set(list[i]);
    }
    return true;
}

void reorder(LegacyDirectory& image, const std::uint16_t* list, std::uint16_t count) {
    LegacyEntry entries[entry_places];
    std::uint16_t flags[entry_places];
    for (std::uint16_t i = 0; i < count; ++i) {
        entries[i] = image.entries[list[i]];
        flags[i] = flag_word(image, list[i]);
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        image.entries[i] = entries[i];
        flag_word(image, i) = flags[i];
    }
}

void make_reset_image(LegacyDirectory& image, std::uint16_t bank_mask, const std::tm& date) {
    std::memset(&image, 0, sizeof image);
    stamp_date(image, date);
    image.creation_year = static_cast<std::uint16_t>(date.tm_year + 1900);
    image.reserved_7c = 4096;
    image.total_blocks = blocks_of_banks(bank_mask);
    image.used_blocks = 1;
    image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
    // Every state free, block 0's too, as the player has always been given
    // it: the player finds its directory in block 0 whatever that block's
    // state, the library never hands block 0 to a file (chain_writer passes
    // it over), and the load marks it in use in the held copy.
    std::memset(image.block_states, state_free, sizeof image.block_states);
    std::fill(std::begin(image.next_block), std::end(image.next_block), unlinked);
}

void mark_defective(LegacyDirectory& image, std::uint16_t block) {
    if (block == 0 || image.block_states[block] == state_defective) return;
    image.block_states[block] = state_defective;
    image.bad_blocks = static_cast<std::uint16_t>(image.bad_blocks + 1);
    image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
}

}  // namespace kesta::legacy
