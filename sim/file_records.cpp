/*
 * Converts file headers and data block tags between structs and their fixed big-endian byte
 * layouts, and finds the file type a map mark stands for. Both records open with three type bytes
 * and a voice code, so the encoders and decoders share the type text helpers. Each encoder and its
 * decoder rely on the same literal offsets, so a field moved in one must be moved in the other.
 * The lookups return pointers into one constant table, so callers never own or free the result.
 */
#include "file_records.h"

#include <algorithm>

namespace sim {
namespace {

// Lower case marks image and data blocks, upper case link blocks. No mark appears twice, so a mark
// matches at most one type and only one of the two lookups.
constexpr FileType types[] = {
    {'d', 'D', "doc", nullptr}, {'e', 'E', "etc", "ETC"},   {'m', 'M', "mp3", "MP3"},
    {'p', 'P', "pcm", "PCM"},   {'t', 'T', "tel", nullptr},
};

template <typename Match>
const FileType* find_type(Match match) {
    const auto* found = std::find_if(std::begin(types), std::end(types), match);
    return found == std::end(types) ? nullptr : found;
}

constexpr std::size_t type_text_bytes = 3;
constexpr std::size_t name_offset = 20;
// 280 - 20 = 260 bytes, room for max_name_length characters and the NUL.
constexpr std::size_t name_field_bytes = file_header_bytes - name_offset;

// The high half goes first: 0x00012345 is stored as 00 01 23 45.
void put_be32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    put_be16(bytes, at, static_cast<std::uint16_t>(value >> 16));
    put_be16(bytes, at + 2, static_cast<std::uint16_t>(value));
}

std::uint32_t get_be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{get_be16(bytes, at)} << 16) | get_be16(bytes, at + 2);
}

// A text shorter than three bytes keeps 0xFF behind it, a longer one is cut.
void put_type_text(std::span<std::uint8_t> bytes, const std::string& text) {
    std::fill_n(bytes.begin(), type_text_bytes, std::uint8_t{0xFF});
    std::copy_n(text.begin(), std::min(text.size(), type_text_bytes), bytes.begin());
}

// Padding is kept, so a two-letter text comes back as three bytes with 0xFF last.
std::string get_type_text(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.begin() + type_text_bytes);
}

}  // namespace

const FileType* link_mark_type(std::uint8_t mark) {
    return find_type([mark](const FileType& type) { return std::uint8_t(type.link_mark) == mark; });
}

const FileType* block_mark_type(std::uint8_t mark) {
    return find_type([mark](const FileType& type) { return std::uint8_t(type.letter) == mark; });
}

// Does no range check: at + 1 must lie within the span.
std::uint16_t get_be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void put_be16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Five blocks give 3 on a Y25 and 4 otherwise. A Y25 file needs at least two blocks, or the
// unsigned subtraction wraps.
std::uint16_t header_block_count(PlayerKind kind, std::size_t blocks) {
    return static_cast<std::uint16_t>(kind == PlayerKind::y25 ? blocks - 2 : blocks - 1);
}

std::array<std::uint8_t, file_header_bytes> encode_header(const FileHeader& header) {
    std::array<std::uint8_t, file_header_bytes> bytes;
    // Bytes behind the name's NUL keep this fill and look like erased flash.
    bytes.fill(0xFF);
    put_type_text(bytes, header.type_text);
    bytes[3] = header.voice_code;
    put_be16(bytes, 4, header.block_count);
    put_be16(bytes, 6, header.link_block);
    put_be16(bytes, 8, header.image_block);
    put_be16(bytes, 10, header.first_data_block);
    put_be16(bytes, 12, header.image_bytes);
    put_be16(bytes, 14, header.title_lines);
    put_be32(bytes, 16, header.file_length);
    // The longest name ends at byte 278, which leaves byte 279, the last one, for the NUL.
    const std::size_t name_length = std::min(header.name.size(), max_name_length);
    std::copy_n(header.name.begin(), name_length, bytes.begin() + name_offset);
    bytes[name_offset + name_length] = 0x00;
    return bytes;
}

FileHeader decode_header(std::span<const std::uint8_t, file_header_bytes> bytes) {
    FileHeader header;
    header.type_text = get_type_text(bytes);
    header.voice_code = bytes[3];
    header.block_count = get_be16(bytes, 4);
    header.link_block = get_be16(bytes, 6);
    header.image_block = get_be16(bytes, 8);
    header.first_data_block = get_be16(bytes, 10);
    header.image_bytes = get_be16(bytes, 12);
    header.title_lines = get_be16(bytes, 14);
    header.file_length = get_be32(bytes, 16);
    // A name cut short by a small image block has no NUL; the 0xFF fill ends it.
    const auto name = bytes.subspan(name_offset, name_field_bytes);
    // With neither byte present the search returns the end, and the name takes the whole field.
    const auto end = std::find_if(name.begin(), name.end(), [](std::uint8_t b) { return b == 0x00 || b == 0xFF; });
    header.name.assign(name.begin(), end);
    return header;
}

std::array<std::uint8_t, tag_bytes> encode_tag(const DataBlockTag& tag) {
    // Needs no fill, because the type text, the voice code and six 16-bit numbers cover all 16
    // bytes.
    std::array<std::uint8_t, tag_bytes> bytes;
    put_type_text(bytes, tag.type_text);
    bytes[3] = tag.voice_code;
    put_be16(bytes, 4, tag.sequence);
    put_be16(bytes, 6, tag.previous_block);
    put_be16(bytes, 8, tag.this_block);
    put_be16(bytes, 10, tag.next_block);
    put_be16(bytes, 12, tag.valid_bytes);
    put_be16(bytes, 14, tag.reserved);
    return bytes;
}

DataBlockTag decode_tag(std::span<const std::uint8_t, tag_bytes> bytes) {
    DataBlockTag tag;
    tag.type_text = get_type_text(bytes);
    tag.voice_code = bytes[3];
    tag.sequence = get_be16(bytes, 4);
    tag.previous_block = get_be16(bytes, 6);
    tag.this_block = get_be16(bytes, 8);
    tag.next_block = get_be16(bytes, 10);
    tag.valid_bytes = get_be16(bytes, 12);
    tag.reserved = get_be16(bytes, 14);
    return tag;
}

}  // namespace sim
