#pragma once
// The records a player file keeps in spare areas and the five file types.
//
// The FileHeader (280 bytes) is spread over the spare areas of the image
// block; every data block carries a DataBlockTag (16 bytes) in the spare area
// of its page 0. Every number on the flash is big-endian.

#include "image_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sim {

struct FileType {
    char letter;               // the map mark of the image and data blocks
    char link_mark;            // the map mark of the link block
    const char* text;          // type text of the header and the tags
    const char* link_letters;  // page 0 spare bytes 0-2 of the link block; nullptr: 0xFF
};

// The type whose link block a map mark denotes, nullptr for any other mark.
const FileType* link_mark_type(std::uint8_t mark);
// The type whose image or data block a map mark denotes, nullptr for any other
// mark; the mark is also the type's letter.
const FileType* block_mark_type(std::uint8_t mark);

// Ends a block list, and is the next block of a file's last data block.
constexpr std::uint16_t no_block = 0xFFFF;

std::uint16_t get_be16(std::span<const std::uint8_t> bytes, std::size_t at);
void put_be16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value);

constexpr std::size_t file_header_bytes = 280;
constexpr std::size_t max_name_length = 259;  // the name field ends with a NUL

struct FileHeader {
    std::string type_text;  // the three bytes as stored
    std::uint8_t voice_code = 0;
    std::uint16_t block_count = 0;
    std::uint16_t link_block = 0;
    std::uint16_t image_block = 0;
    std::uint16_t first_data_block = 0;
    std::uint16_t image_bytes = 0;
    std::uint16_t title_lines = 0;
    std::uint32_t file_length = 0;
    std::string name;  // up to the NUL, or up to the first 0xFF of a name cut short

    bool operator==(const FileHeader&) const = default;
};

// The header's block_count of a file of `blocks` blocks: a Y35 counts the
// no_block after the last data block as one more entry of the list.
std::uint16_t header_block_count(PlayerKind kind, std::size_t blocks);

// Names longer than max_name_length are cut.
std::array<std::uint8_t, file_header_bytes> encode_header(const FileHeader& header);
FileHeader decode_header(std::span<const std::uint8_t, file_header_bytes> bytes);

constexpr std::size_t tag_bytes = 16;

struct DataBlockTag {
    std::string type_text;  // the three bytes as stored
    std::uint8_t voice_code = 0;
    std::uint16_t sequence = 0;
    std::uint16_t previous_block = 0;
    std::uint16_t this_block = 0;
    std::uint16_t next_block = 0;
    std::uint16_t valid_bytes = 0;
    std::uint16_t reserved = 0;

    bool operator==(const DataBlockTag&) const = default;
};

std::array<std::uint8_t, tag_bytes> encode_tag(const DataBlockTag& tag);
DataBlockTag decode_tag(std::span<const std::uint8_t, tag_bytes> bytes);

}  // namespace sim
