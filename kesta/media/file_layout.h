#pragma once
// How a file lies on the flash, as pure encode and decode functions over a
// block's bytes (no transfers here): its link block (the block list in the
// data areas, type letters and the image block in page 0's spare area, the
// ratings in pages 1 to 7), its image block (title images, with the
// FileHeader spread over the spare areas) and its data blocks (the bytes,
// with a DataBlockTag in page 0's spare area). Numbers on the flash are
// big-endian; the records here hold them in the PC's order. Decoders accept
// any bytes at all: what they give is what the flash says, to be judged by
// the caller.

#include "kesta/kesta.h"
#include "media/block_view.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kesta::media {

inline constexpr std::uint16_t no_block = 0xFFFF;

// Type codes are the ASCII values of the lower-case type letters.
enum FileType : std::uint16_t {
    type_doc = 'd',
    type_etc = 'e',
    type_mp3 = 'm',
    type_pcm = 'p',
    type_tel = 't',
};

// What a player's page 0 says it is (media_model).
enum MediaModel : std::uint16_t {
    media_model_y25 = 0x20,
    media_model_y35 = 0x30,
};

// The type of a type text ("mp3", "MP3", ...), none when it is none of ours.
std::optional<FileType> type_of_text(std::span<const char, 3> text);
const char* type_text(FileType type);          // "mp3"
const char* link_type_letters(FileType type);  // "MP3"; null for doc and tel (0xFF on the flash)
std::uint8_t link_mark(FileType type);         // 'M': the map mark of the link block
std::uint8_t block_mark(FileType type);        // 'm': of the image and data blocks
std::optional<FileType> type_of_link_mark(std::uint8_t mark);
std::optional<FileType> type_of_block_mark(std::uint8_t mark);

// A file of `blocks` blocks (link, image, data) records blocks less 2 on a
// Y25, less 1 on a Y35.
std::uint16_t header_block_count(MediaModel model, std::uint32_t blocks);

// Whether data blocks holding `held` bytes in all agree with a header's
// length: the file's own bytes for every type but mp3. An mp3 is stored from
// its audio start on with a gap of 2048 zeros after the first frame header,
// while its length counts the whole file and the gap: it may hold fewer
// bytes (no more, but that a single data block claims a whole block).
bool length_as_promised(FileType type, std::uint32_t file_length, std::uint64_t held, std::uint32_t block_bytes,
                        std::size_t data_blocks);

inline constexpr std::size_t file_header_bytes = 280;
inline constexpr std::size_t name_bytes = 260;
// The bytes of a name the header keeps on a block of `pages_per_block`
// pages: the name field less its terminator, or less where the block's spare
// areas end (a 16-page block holds 236).
std::size_t name_room(std::size_t pages_per_block);

struct FileHeader {
    char type_text[3] = {};
    std::uint8_t voice_code = 0;
    std::uint16_t block_count = 0;
    std::uint16_t link_block = 0;
    std::uint16_t image_block = 0;
    std::uint16_t first_data_block = 0;
    std::uint16_t image_bytes = 0;
    std::uint16_t title_lines = 0;
    std::uint32_t file_length = 0;
    char name[name_bytes] = {};  // NUL-terminated; decoded names are zero after the NUL
};

// Lays the header over the spare areas, page p carrying header bytes 16p to
// 16p + 15; bytes past the block's pages are dropped (a 16-page block cuts the
// name). The name goes with its NUL and 0xFF after it.
void encode_file_header(const FileHeader& header, BlockView image);
// Header bytes no page holds read as 0xFF; the name ends at its first 0x00 or
// 0xFF and at the field's last byte at the latest.
FileHeader decode_file_header(ConstBlockView image);

inline constexpr std::size_t tag_bytes = 16;

struct DataBlockTag {
    char type_text[3] = {};
    std::uint8_t voice_code = 0;
    std::uint16_t sequence = 0;
    std::uint16_t previous_block = 0;
    std::uint16_t this_block = 0;
    std::uint16_t next_block = 0;
    std::uint16_t valid_bytes = 0;
    std::uint16_t reserved = 0;
};

void encode_tag(const DataBlockTag& tag, PageView first_page);
DataBlockTag decode_tag(ConstPageView first_page);

// Page 0's spare area of a link block.
struct LinkSpare {
    char type_letters[3] = {'\xFF', '\xFF', '\xFF'};
    std::uint8_t voice_code = 0;
    std::uint16_t image_block = no_block;
};

LinkSpare link_spare_for(FileType type, std::uint8_t voice_code, std::uint16_t image_block);
// Also writes the zeros a new file's pages 1 to 3 carry in spare bytes 8 to 15.
void encode_link_spare(const LinkSpare& spare, BlockView link);
LinkSpare decode_link_spare(ConstBlockView link);

// The ratings record lives in spare bytes 0 to 3 of pages 1 to 7; its words
// are in the PC's order in the record. A block of fewer than 8 pages holds none.
inline constexpr std::size_t ratings_pages_end = 8;
void encode_ratings(const MusicRatingsRecord& record, BlockView link);
MusicRatingsRecord decode_ratings(ConstBlockView link);

// The block list fills the data areas, entry i at data byte 2i.
std::size_t block_list_capacity(ConstBlockView link);
// Entries past the list read 0xFFFF; entries past the capacity are dropped.
void encode_block_list(std::span<const std::uint16_t> list, BlockView link);
void encode_block_list_entry(BlockView link, std::size_t i, std::uint16_t block);
std::uint16_t decode_block_list_entry(ConstBlockView link, std::size_t i);
// Fills `out` up to the capacity; gives the entries filled.
std::size_t decode_block_list(ConstBlockView link, std::span<std::uint16_t> out);

// Between the flash's big-endian order and the PC's: the block list of a file
// being reserved is kept in the flash's order (it goes to the flash as it is).
inline std::uint16_t swap16(std::uint16_t value) { return static_cast<std::uint16_t>((value << 8) | (value >> 8)); }

}  // namespace kesta::media
