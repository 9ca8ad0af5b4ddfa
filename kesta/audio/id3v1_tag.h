#pragma once
// The 128-byte ID3v1 block at the end of a file and the record the library
// hands out for it.

#include "kesta/kesta.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kesta::audio {

static_assert(sizeof(Id3TagRecord) == 130);
static_assert(offsetof(Id3TagRecord, title) == 4);
static_assert(offsetof(Id3TagRecord, artist) == 34);
static_assert(offsetof(Id3TagRecord, album) == 64);
static_assert(offsetof(Id3TagRecord, year) == 94);
static_assert(offsetof(Id3TagRecord, comment) == 99);
static_assert(offsetof(Id3TagRecord, genre) == 129);

inline constexpr std::size_t id3v1_bytes = 128;
using Id3v1Block = std::array<std::uint8_t, id3v1_bytes>;

bool is_id3v1(std::span<const std::uint8_t, id3v1_bytes> block);

// The record of a block: all zero unless the block is a tag. Each text field
// keeps at most 29 characters (4 of the year), up to a NUL, and loses the
// blanks and 0xFF bytes that pad it at the end.
Id3TagRecord parse_id3v1(std::span<const std::uint8_t, id3v1_bytes> block);

// The block of a record: "TAG", the text fields (up to a NUL, at most 29
// characters, 4 of the year) padded with blanks, and the genre byte.
Id3v1Block format_id3v1(const Id3TagRecord& record);

}  // namespace kesta::audio
