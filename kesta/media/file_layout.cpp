/*
 * Translates between the records on flash and their structs, working only on the views it is given
 * and never on the device. Image blocks carry the file header, cut into 16-byte pieces over the
 * pages' spare areas. Link blocks carry the block list in their data areas, with a link record and
 * the music ratings in the spare areas. Data blocks carry a tag in page 0's spare area. Each
 * encoder and its decoder share the same offsets and big-endian helpers, so a layout change has to
 * reach both.
 */
#include "media/file_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace kesta::media {
namespace {

// What is fixed for one file type. The text must be lower case, since type_of_text lowers only the
// text it is given; link_letters is null for types whose link block carries no letters.
struct TypeRow {
    FileType type;
    const char* text;
    const char* link_letters;
};

// The position of the etc row matters: row_of falls back to index 1.
constexpr TypeRow type_rows[] = {
    {type_mp3, "mp3", "MP3"}, {type_etc, "etc", "ETC"}, {type_tel, "tel", nullptr},
    {type_doc, "doc", nullptr}, {type_pcm, "pcm", "PCM"},
};

const TypeRow& row_of(FileType type) {
    for (const TypeRow& row : type_rows) {
        if (row.type == type) return row;
    }
    return type_rows[1];  // every FileType has a row; etc is the reader's fallback
}

// Header field offsets within the 280 bytes.
namespace header_at {
constexpr std::size_t voice_code = 3, block_count = 4, link_block = 6, image_block = 8, first_data_block = 10,
                      image_bytes = 12, title_lines = 14, file_length = 16, name = 20;
}
// Tag field offsets within page 0's spare area.
namespace tag_at {
constexpr std::size_t voice_code = 3, sequence = 4, previous_block = 6, this_block = 8, next_block = 10,
                      valid_bytes = 12, reserved = 14;
}
// Link block page 0 spare.
namespace link_at {
constexpr std::size_t voice_code = 3, image_block = 10;
constexpr std::size_t zeroed_first = 8;     // spare bytes 8-15 of pages 1-3 of a new file
constexpr std::size_t zeroed_pages_end = 4;
}  // namespace link_at
// The ratings record is spread over the link block from page 1 on, 4 bytes a page: bytes 0 to 3 go
// to page 1 and bytes 16 to 19 to page 5. Taking only spare bytes 0 to 3 keeps it clear of bytes 8
// to 15, which encode_link_spare zeroes in pages 1 to 3.
constexpr std::size_t ratings_bytes_per_page = 4;
constexpr std::size_t ratings_words_at = 16;  // record bytes 16-27 are six 16-bit words

// Bytes 0x12, 0x34 give 0x1234 whatever the host's byte order. The elements must be unsigned, or a
// byte of 0x80 and up would spread its sign over the result.
template <typename Bytes>
std::uint16_t be16_at(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}
// Takes a forwarding reference so that it accepts the temporary spans page().data() returns as
// well as named arrays.
template <typename Bytes>
void put_be16_at(Bytes&& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

// Compares exactly three characters without regard to case, so "MP3" and "mp3" both match and no
// terminator is needed. The cast to unsigned char matters because std::tolower is undefined for
// negative values, which damaged flash can produce.
std::optional<FileType> type_of_text(std::span<const char, 3> text) {
    for (const TypeRow& row : type_rows) {
        const bool same = std::equal(row.text, row.text + 3, text.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
        if (same) return row.type;
    }
    return std::nullopt;
}

const char* type_text(FileType type) { return row_of(type).text; }
const char* link_type_letters(FileType type) { return row_of(type).link_letters; }
// A type's link mark and block mark differ only in case, which is how the map tells a file's link
// block from its other blocks. A type code must therefore be a lower-case letter; otherwise both
// marks would be the same.
std::uint8_t link_mark(FileType type) { return static_cast<std::uint8_t>(std::toupper(type)); }
std::uint8_t block_mark(FileType type) { return static_cast<std::uint8_t>(type); }

std::optional<FileType> type_of_block_mark(std::uint8_t mark) {
    for (const TypeRow& row : type_rows) {
        if (block_mark(row.type) == mark) return row.type;
    }
    return std::nullopt;
}

std::optional<FileType> type_of_link_mark(std::uint8_t mark) {
    for (const TypeRow& row : type_rows) {
        if (link_mark(row.type) == mark) return row.type;
    }
    return std::nullopt;
}

// Compares the bytes held with the length the header promises. Types other than mp3 must match
// exactly. An mp3 may hold less but not nothing: with 5000 promised, 4800 passes, while 0 and 5200
// fail. More than promised passes only when a single data block counts as completely full, such as
// 16384 bytes in a block of 32 pages.
bool length_as_promised(FileType type, std::uint32_t file_length, std::uint64_t held, std::uint32_t block_bytes,
                        std::size_t data_blocks) {
    if (type != type_mp3) return held == file_length;
    if (file_length == 0) return held == 0;
    return held > 0 && (held <= file_length || (held == block_bytes && data_blocks == 1));
}

// For 10 blocks the header says 9 on media_model_y35 and 8 on other models. The subtraction is
// unsigned, so fewer than 2 blocks, or 1 on that model, would wrap to a huge count.
std::uint16_t header_block_count(MediaModel model, std::uint32_t blocks) {
    return static_cast<std::uint16_t>(model == media_model_y35 ? blocks - 1 : blocks - 2);
}

// The longest name a block of this size can keep. With 16 pages there are 256 header bytes, 236 of
// them after offset 20. A name that long leaves no room for its NUL, but decode_file_header still
// ends it, because it fills the absent bytes with 0xFF. The comparison gives 0 for a one-page
// block, where 16 - 20 would wrap.
std::size_t name_room(std::size_t pages_per_block) {
    const std::size_t header_room = pages_per_block * spare_bytes;
    return std::min(name_bytes - 1, header_room > header_at::name ? header_room - header_at::name : 0);
}

// Builds the header as one flat array and then deals it out to the pages, so the field offsets
// need no knowledge of page borders. A block with too few pages silently loses the end of the
// name; name_room tells callers how much fits.
void encode_file_header(const FileHeader& header, BlockView image) {
    std::array<std::uint8_t, file_header_bytes> bytes;
    bytes.fill(0xFF);
    std::memcpy(bytes.data(), header.type_text, 3);
    bytes[header_at::voice_code] = header.voice_code;
    put_be16_at(bytes, header_at::block_count, header.block_count);
    put_be16_at(bytes, header_at::link_block, header.link_block);
    put_be16_at(bytes, header_at::image_block, header.image_block);
    put_be16_at(bytes, header_at::first_data_block, header.first_data_block);
    put_be16_at(bytes, header_at::image_bytes, header.image_bytes);
    put_be16_at(bytes, header_at::title_lines, header.title_lines);
    // The 32-bit length is stored as two words, high one first: 0x00012345 becomes 0x0001 at byte
    // 16 and 0x2345 at byte 18.
    put_be16_at(bytes, header_at::file_length, static_cast<std::uint16_t>(header.file_length >> 16));
    put_be16_at(bytes, header_at::file_length + 2, static_cast<std::uint16_t>(header.file_length));
    // Stopping one short of name_bytes leaves room for the NUL written below, even when the name
    // has none.
    const std::size_t length = strnlen(header.name, name_bytes - 1);
    std::memcpy(bytes.data() + header_at::name, header.name, length);
    bytes[header_at::name + length] = 0;
    for (std::size_t p = 0; p < image.pages() && p * spare_bytes < bytes.size(); ++p) {
        const std::size_t at = p * spare_bytes;
        // Page 17 gets only the last 8 header bytes; the rest of its spare area and the later
        // pages keep what the buffer held.
        std::copy_n(bytes.begin() + at, std::min(spare_bytes, bytes.size() - at), image.page(p).spare().begin());
    }
}

FileHeader decode_file_header(ConstBlockView image) {
    std::array<std::uint8_t, file_header_bytes> bytes;
    // Bytes of pages the view lacks stay 0xFF, which also ends a name. This is what lets
    // read_file_header pass only the pages up to the name's end.
    bytes.fill(0xFF);
    for (std::size_t p = 0; p < image.pages() && p * spare_bytes < bytes.size(); ++p) {
        const std::size_t at = p * spare_bytes;
        const auto spare = image.page(p).spare();
        std::copy_n(spare.begin(), std::min(spare_bytes, bytes.size() - at), bytes.begin() + at);
    }
    FileHeader header;
    std::memcpy(header.type_text, bytes.data(), 3);
    header.voice_code = bytes[header_at::voice_code];
    header.block_count = be16_at(bytes, header_at::block_count);
    header.link_block = be16_at(bytes, header_at::link_block);
    header.image_block = be16_at(bytes, header_at::image_block);
    header.first_data_block = be16_at(bytes, header_at::first_data_block);
    header.image_bytes = be16_at(bytes, header_at::image_bytes);
    header.title_lines = be16_at(bytes, header_at::title_lines);
    header.file_length = std::uint32_t{be16_at(bytes, header_at::file_length)} << 16 |
                         be16_at(bytes, header_at::file_length + 2);
    // The writer fills the name's tail with 0xFF; a name that fills the whole
    // field is cut at its last byte, so it always ends.
    for (std::size_t i = 0; i + 1 < name_bytes; ++i) {
        const std::uint8_t byte = bytes[header_at::name + i];
        if (byte == 0x00 || byte == 0xFF) break;
        // No terminator is stored, so the name's end depends on FileHeader's name starting out as
        // zeros.
        header.name[i] = static_cast<char>(byte);
    }
    return header;
}

// Type text, voice code and six words fill all 16 spare bytes, so nothing from the buffer's
// earlier use remains in the tag.
void encode_tag(const DataBlockTag& tag, PageView first_page) {
    const auto spare = first_page.spare();
    std::memcpy(spare.data(), tag.type_text, 3);
    spare[tag_at::voice_code] = tag.voice_code;
    put_be16_at(spare, tag_at::sequence, tag.sequence);
    put_be16_at(spare, tag_at::previous_block, tag.previous_block);
    put_be16_at(spare, tag_at::this_block, tag.this_block);
    put_be16_at(spare, tag_at::next_block, tag.next_block);
    put_be16_at(spare, tag_at::valid_bytes, tag.valid_bytes);
    put_be16_at(spare, tag_at::reserved, tag.reserved);
}

// Values are taken as they stand on flash. The neighbouring block numbers are not checked here, so
// a caller must hold them against the map before following them.
DataBlockTag decode_tag(ConstPageView first_page) {
    const auto spare = first_page.spare();
    DataBlockTag tag;
    std::memcpy(tag.type_text, spare.data(), 3);
    tag.voice_code = spare[tag_at::voice_code];
    tag.sequence = be16_at(spare, tag_at::sequence);
    tag.previous_block = be16_at(spare, tag_at::previous_block);
    tag.this_block = be16_at(spare, tag_at::this_block);
    tag.next_block = be16_at(spare, tag_at::next_block);
    tag.valid_bytes = be16_at(spare, tag_at::valid_bytes);
    tag.reserved = be16_at(spare, tag_at::reserved);
    return tag;
}

LinkSpare link_spare_for(FileType type, std::uint8_t voice_code, std::uint16_t image_block) {
    LinkSpare spare;
    // Types without link letters, tel and doc, keep the letters LinkSpare starts with.
    if (const char* letters = link_type_letters(type)) std::memcpy(spare.type_letters, letters, 3);
    spare.voice_code = voice_code;
    spare.image_block = image_block;
    return spare;
}

// Writes only bytes 0 to 3 and 10 to 11 of page 0; the other bytes there keep what the buffer
// held, so the caller prepares them. Since the ratings use different bytes, this and
// encode_ratings can run in either order.
void encode_link_spare(const LinkSpare& record, BlockView link) {
    if (link.pages() == 0) return;
    const auto spare = link.page(0).spare();
    std::memcpy(spare.data(), record.type_letters, 3);
    spare[link_at::voice_code] = record.voice_code;
    put_be16_at(spare, link_at::image_block, record.image_block);
    for (std::size_t p = 1; p < link_at::zeroed_pages_end && p < link.pages(); ++p) {
        std::fill(link.page(p).spare().begin() + link_at::zeroed_first, link.page(p).spare().end(), std::uint8_t{0});
    }
}

LinkSpare decode_link_spare(ConstBlockView link) {
    LinkSpare record;
    // Without a page there is nothing to decode, and the caller gets the record's initial values.
    if (link.pages() == 0) return record;
    const auto spare = link.page(0).spare();
    std::memcpy(record.type_letters, spare.data(), 3);
    record.voice_code = spare[link_at::voice_code];
    record.image_block = be16_at(spare, link_at::image_block);
    return record;
}

void encode_ratings(const MusicRatingsRecord& record, BlockView link) {
    std::array<std::uint8_t, sizeof(MusicRatingsRecord)> bytes;
    std::memcpy(bytes.data(), record.values, sizeof record.values);
    // Only the six words need a byte order; the values before them are copied byte for byte.
    for (std::size_t i = 0; i < std::size(record.words); ++i) put_be16_at(bytes, ratings_words_at + 2 * i, record.words[i]);
    for (std::size_t p = 1; p < ratings_pages_end && p < link.pages(); ++p) {
        std::copy_n(bytes.begin() + (p - 1) * ratings_bytes_per_page, ratings_bytes_per_page,
                    link.page(p).spare().begin());
    }
}

// Ratings bytes from pages the view lacks read as 0xFF. A view of 4 pages supplies record bytes 0
// to 11 from pages 1 to 3, and all six words come out as 0xFFFF.
MusicRatingsRecord decode_ratings(ConstBlockView link) {
    std::array<std::uint8_t, sizeof(MusicRatingsRecord)> bytes;
    bytes.fill(0xFF);
    for (std::size_t p = 1; p < ratings_pages_end && p < link.pages(); ++p) {
        std::copy_n(link.page(p).spare().begin(), ratings_bytes_per_page,
                    bytes.begin() + (p - 1) * ratings_bytes_per_page);
    }
    MusicRatingsRecord record;
    std::memcpy(record.values, bytes.data(), sizeof record.values);
    for (std::size_t i = 0; i < std::size(record.words); ++i) record.words[i] = be16_at(bytes, ratings_words_at + 2 * i);
    return record;
}

// Each page holds 256 entries, so a block of 32 pages has room for 8192.
std::size_t block_list_capacity(ConstBlockView link) { return link.data_bytes() / 2; }

// Entry 300 lands in page 1 at byte 88, as 300 - 256 = 44 and an entry takes 2 bytes. An index
// past the capacity is dropped without a sign, so the caller must check it if that matters.
void encode_block_list_entry(BlockView link, std::size_t i, std::uint16_t block) {
    constexpr std::size_t per_page = page_data_bytes / 2;
    if (i >= block_list_capacity(link)) return;
    put_be16_at(link.page(i / per_page).data(), i % per_page * 2, block);
}

std::uint16_t decode_block_list_entry(ConstBlockView link, std::size_t i) {
    constexpr std::size_t per_page = page_data_bytes / 2;
    // An index past the end reads like an unused entry, so a walk that stops at no_block also
    // stops at the end of the view.
    if (i >= block_list_capacity(link)) return no_block;
    return be16_at(link.page(i / per_page).data(), i % per_page * 2);
}

// Rewrites every data area of the block, padding with no_block after the list. The first padding
// entry is the end mark read_list_pages looks for; a list that fills the block has none, and a
// longer one is cut at the capacity.
void encode_block_list(std::span<const std::uint16_t> list, BlockView link) {
    constexpr std::size_t per_page = page_data_bytes / 2;
    for (std::size_t p = 0; p < link.pages(); ++p) {
        const auto data = link.page(p).data();
        for (std::size_t i = 0; i < per_page; ++i) {
            const std::size_t k = p * per_page + i;
            put_be16_at(data, 2 * i, k < list.size() ? list[k] : no_block);
        }
    }
}

// Gives the number of entries copied, not the length of the list: unused entries are copied as
// no_block and counted too. The smaller of out and the view sets the limit, so with room for 300
// and two pages, page 1 supplies 44.
std::size_t decode_block_list(ConstBlockView link, std::span<std::uint16_t> out) {
    constexpr std::size_t per_page = page_data_bytes / 2;
    const std::size_t count = std::min(out.size(), block_list_capacity(link));
    for (std::size_t p = 0; p * per_page < count; ++p) {
        const auto data = link.page(p).data();
        for (std::size_t i = 0; i < per_page && p * per_page + i < count; ++i) out[p * per_page + i] = be16_at(data, 2 * i);
    }
    return count;
}

}  // namespace kesta::media
