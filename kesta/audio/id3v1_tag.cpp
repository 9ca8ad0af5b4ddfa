/*
 * Converts between the tag block and the record in memory, leaving file access to the callers. One
 * table of text fields drives both directions, so a change to a field's place or length reaches
 * parsing and formatting together. In each direction a text ends at its first NUL or at the
 * field's length, whichever comes first.
 */
#include "audio/id3v1_tag.h"

#include <algorithm>
#include <cstring>

namespace kesta::audio {

namespace {

constexpr std::size_t genre_position = 127;

struct TextField {
    std::size_t block_offset;
    std::size_t record_offset;
    std::size_t length;  // characters kept; the record has room for a NUL after them
};

// The block's 30-byte fields are used up to 29 characters: the title fills bytes 3 to 31, and byte
// 32 is ignored when parsing and left blank when formatting.
constexpr TextField text_fields[] = {
    {3, offsetof(Id3TagRecord, title), 29},   {33, offsetof(Id3TagRecord, artist), 29},
    {63, offsetof(Id3TagRecord, album), 29},  {93, offsetof(Id3TagRecord, year), 4},
    {97, offsetof(Id3TagRecord, comment), 29},
};

std::uint8_t* record_bytes(Id3TagRecord& record) { return reinterpret_cast<std::uint8_t*>(&record); }
const std::uint8_t* record_bytes(const Id3TagRecord& record) { return reinterpret_cast<const std::uint8_t*>(&record); }

// The characters of `text` up to its first NUL, at most `length` of them.
std::size_t text_length(const std::uint8_t* text, std::size_t length) {
    return static_cast<std::size_t>(std::find(text, text + length, 0) - text);
}

bool is_padding(std::uint8_t byte) { return byte == ' ' || byte == 0xFF; }

}  // namespace

bool is_id3v1(std::span<const std::uint8_t, id3v1_bytes> block) {
    return block[0] == 'T' && block[1] == 'A' && block[2] == 'G';
}

Id3TagRecord parse_id3v1(std::span<const std::uint8_t, id3v1_bytes> block) {
    Id3TagRecord record;
    // Supplies the NUL after each text, since the copies below bring none.
    std::memset(&record, 0, sizeof record);
    if (!is_id3v1(block)) return record;
    std::copy_n(block.begin(), 3, record.tag_id);
    for (const TextField& field : text_fields) {
        const std::uint8_t* from = block.data() + field.block_offset;
        std::uint8_t* to = record_bytes(record) + field.record_offset;
        std::copy_n(from, text_length(from, field.length), to);
        // Trims from the field's full length: "AB" and 27 blanks becomes "AB". A text cut short by
        // a NUL keeps its blanks, because the zero at the end stops the loop.
        for (std::size_t i = field.length; i > 0 && is_padding(to[i - 1]); --i) to[i - 1] = 0;
    }
    record.genre = block[genre_position];
    return record;
}

Id3v1Block format_id3v1(const Id3TagRecord& record) {
    Id3v1Block block;
    // Must come before the fields, which overwrite only as many blanks as they have characters.
    block.fill(' ');
    std::copy_n("TAG", 3, block.begin());
    for (const TextField& field : text_fields) {
        const std::uint8_t* from = record_bytes(record) + field.record_offset;
        std::copy_n(from, text_length(from, field.length), block.begin() + static_cast<std::ptrdiff_t>(field.block_offset));
    }
    block[genre_position] = record.genre;
    return block;
}

}  // namespace kesta::audio
