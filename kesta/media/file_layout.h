#pragma once
// How a file lies on the flash: its link block (the block list), its image
// block (title images, with the FileHeader in the spare areas) and its data
// blocks (the bytes, with a DataBlockTag in page 0's spare area). Numbers on
// the flash are big-endian.

#include "kesta/kesta.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kesta::media {

#pragma pack(push, 1)
struct FileHeader {
    char type_text[3];
    std::uint8_t voice_code;
    std::uint16_t block_count;  // blocks less 2 (Y25) or less 1 (Y35)
    std::uint16_t link_block;
    std::uint16_t image_block;
    std::uint16_t first_data_block;
    std::uint16_t image_bytes;
    std::uint16_t title_lines;
    std::uint32_t file_length;
    char name[260];
};

struct DataBlockTag {
    char type_text[3];
    std::uint8_t voice_code;
    std::uint16_t sequence;
    std::uint16_t previous_block;
    std::uint16_t this_block;
    std::uint16_t next_block;
    std::uint16_t valid_bytes;
    std::uint16_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(FileHeader) == 280);
static_assert(offsetof(FileHeader, block_count) == 4);
static_assert(offsetof(FileHeader, file_length) == 16);
static_assert(offsetof(FileHeader, name) == 20);
static_assert(sizeof(DataBlockTag) == 16);
static_assert(offsetof(DataBlockTag, valid_bytes) == 12);
static_assert(sizeof(FileInfo) == 280);
static_assert(offsetof(FileInfo, name) == 2);
static_assert(offsetof(FileInfo, file_size) == 262);
static_assert(offsetof(FileInfo, file_type) == 266);
static_assert(offsetof(FileInfo, time_stamp) == 268);
static_assert(offsetof(FileInfo, time_stamp_2) == 276);

inline constexpr std::uint16_t no_block = 0xFFFF;

// Type codes are the ASCII values of the lower-case type letters.
enum FileType : std::uint16_t {
    type_doc = 'd',
    type_etc = 'e',
    type_mp3 = 'm',
    type_pcm = 'p',
    type_tel = 't',
};

// The type code of a type text ("mp3", "MP3", ...), 0 when it is none of ours.
std::uint16_t type_of_text(const char* text);

// In-place conversions between the flash's big-endian order and the PC's.
inline std::uint16_t swap16(std::uint16_t value) { return static_cast<std::uint16_t>((value << 8) | (value >> 8)); }
inline std::uint32_t swap32(std::uint32_t value) { return __builtin_bswap32(value); }
inline std::uint16_t read_be16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }
inline void write_be16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}
void replace_byte(std::span<std::uint8_t> bytes, std::uint8_t from, std::uint8_t to);

}  // namespace kesta::media
