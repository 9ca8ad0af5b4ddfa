#pragma once
// Changes to a directory image in memory: removing an entry and freeing its
// chain, renaming, reordering, and the empty image of a reset. None touches
// the player; every one is safe on an image read from a damaged or hostile
// block 0 (counts beyond the places, gaps, cycles, links out of range).

#include "legacy/directory_image.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

namespace kesta::legacy {

inline constexpr std::uint16_t unlinked = 0xFFFF;  // the link of a block no chain holds
inline constexpr std::size_t max_name_length = name_bytes - 1;

// The places the image lists as used: its file count, or none when the count
// is beyond the places (such an image cannot be trusted with any change).
std::size_t used_places(const LegacyDirectory& image);
// A used place whose entry starts a chain a file can have (block 1 to 2047).
bool is_file_place(const LegacyDirectory& image, long place);

// Frees the file at a file place: its chain (walked no further than its block
// count, stopping at any link outside 1 to 2047, never block 0 and never a
// block another entry's chain reaches), the counters by the blocks actually
// freed, and moves the later entries down one place with their flag words.
void remove_file(LegacyDirectory& image, std::size_t place);

// Frees blocks that are marked in use but that no chain holds: their states
// and links as a freed chain leaves them; the used count is then the blocks
// still marked in use, and the free count follows from it.
void free_unowned_blocks(LegacyDirectory& image, std::span<const std::uint16_t> blocks);

// A name the entry can hold with its terminator: 1 to 107 bytes.
bool name_fits(const char* name);
void set_name(LegacyEntry& entry, const char* name);

// True when list[0..count) holds each of 0..count-1 exactly once and count
// is no larger than the used places.
bool is_reorder_of(const LegacyDirectory& image, const std::uint16_t* list, std::uint16_t count);
// Place i takes the entry (and flag word) that was at list[i]; call only
// with a list is_reorder_of accepted.
void reorder(LegacyDirectory& image, const std::uint16_t* list, std::uint16_t count);

// The image a reset writes: no files, every block free and unlinked.
void make_reset_image(LegacyDirectory& image, std::uint16_t bank_mask, const std::tm& date);
// A block the surface test found defective.
void mark_defective(LegacyDirectory& image, std::uint16_t block);

}  // namespace kesta::legacy
