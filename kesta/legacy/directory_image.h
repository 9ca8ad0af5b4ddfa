#pragma once
// The older player's directory: block 0 of the player, 32768 bytes, numbers in
// the PC's (little-endian) byte order. The library keeps a working copy in each
// device record.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kesta::legacy {

static_assert(std::endian::native == std::endian::little, "the directory image is used in place");

inline constexpr std::size_t block_size = 32768;  // LEGACY_BLOCK_SIZE
inline constexpr std::uint16_t total_block_numbers = 2048;
inline constexpr std::uint16_t blocks_per_bank = 256;
inline constexpr std::size_t entry_places = 63;
inline constexpr std::size_t name_bytes = 108;

inline constexpr std::uint8_t state_free = 0xFF;
inline constexpr std::uint8_t state_used = 0x00;
inline constexpr std::uint8_t state_defective = 0x0F;
inline constexpr std::uint8_t no_directory = 0xFF;  // file count of an erased block 0

#pragma pack(push, 1)
struct LegacyEntry {
    std::uint16_t first_block;
    std::uint16_t block_count;
    std::uint16_t last_block_bytes;
    std::uint32_t size;
    std::uint8_t kind;  // 0x00 MP3, 0x80 anything else
    std::uint8_t reserved[5];
    std::uint32_t time_stamp;
    char name[name_bytes];
};

struct FlagArea {
    std::uint8_t unused[0x82];
    std::uint16_t flags;
    std::uint8_t rest[256 - 0x84];
};

struct LegacyDirectory {
    std::uint8_t file_count;
    std::uint8_t year;  // - 1900
    std::uint8_t month;
    std::uint8_t day;
    std::uint16_t total_blocks;
    std::uint16_t used_blocks;
    std::uint16_t free_blocks;
    std::uint16_t bad_blocks;
    std::uint8_t mp3_count;
    std::uint32_t checksum;
    std::uint8_t reserved_11[103];
    std::uint16_t bank_mask;
    std::uint16_t creation_year;
    std::uint16_t reserved_7c;
    std::uint16_t reserved_7e;
    LegacyEntry entries[entry_places];
    std::uint8_t block_states[total_block_numbers];
    std::uint16_t next_block[total_block_numbers];
    std::uint8_t reserved_3800[2048];
    FlagArea flag_areas[64];
};
#pragma pack(pop)

static_assert(sizeof(LegacyEntry) == 128);
static_assert(offsetof(LegacyEntry, size) == 0x06);
static_assert(offsetof(LegacyEntry, kind) == 0x0A);
static_assert(offsetof(LegacyEntry, time_stamp) == 0x10);
static_assert(offsetof(LegacyEntry, name) == 0x14);
static_assert(sizeof(FlagArea) == 256 && offsetof(FlagArea, flags) == 0x82);
static_assert(sizeof(LegacyDirectory) == block_size);
static_assert(offsetof(LegacyDirectory, total_blocks) == 0x04);
static_assert(offsetof(LegacyDirectory, bad_blocks) == 0x0A);
static_assert(offsetof(LegacyDirectory, mp3_count) == 0x0C);
static_assert(offsetof(LegacyDirectory, checksum) == 0x0D);
static_assert(offsetof(LegacyDirectory, bank_mask) == 0x78);
static_assert(offsetof(LegacyDirectory, creation_year) == 0x7A);
static_assert(offsetof(LegacyDirectory, reserved_7c) == 0x7C);
static_assert(offsetof(LegacyDirectory, entries) == 0x80);
static_assert(offsetof(LegacyDirectory, block_states) == 0x2000);
static_assert(offsetof(LegacyDirectory, next_block) == 0x2800);
static_assert(offsetof(LegacyDirectory, reserved_3800) == 0x3800);
static_assert(offsetof(LegacyDirectory, flag_areas) == 0x4000);

// The byte sum of the whole image with the checksum field counted as zero.
std::uint32_t directory_checksum(const LegacyDirectory& image);
// Blocks of the present banks among bits 0 to 7 of a bank mask.
std::uint16_t blocks_of_banks(std::uint16_t bank_mask);
// Whether an entry's size, block count and last block's byte count tell one
// story (a last block that is full may count 0 or a whole block). Only a
// directory whose checksum held vouches for them otherwise.
bool lengths_agree(const LegacyEntry& entry);
// total - used - bad, never below zero.
std::uint16_t free_blocks_of(std::uint16_t total, std::uint16_t used, std::uint16_t bad);

}  // namespace kesta::legacy
