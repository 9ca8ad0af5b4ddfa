/*
 * Stores files in the player's block format and reads them back. A file is a link block listing
 * all its blocks, an image block whose spare bytes hold the header, and data blocks that each
 * carry a tag. write_file checks the whole request, writes those blocks and marks them in the
 * media map last. list_files goes the other way, from link marks in the map through the block
 * lists to headers and tags, and read_file_content then uses those tags to join the data.
 */
#include "player_files.h"

#include "block_text.h"
#include "media_map.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

constexpr std::size_t page_bytes = 528;
constexpr std::size_t spare_bytes = 16;
constexpr std::size_t list_entries_per_page = page_data_bytes / 2;
constexpr std::size_t title_image_pages = 16;
constexpr std::size_t zeroed_spare_pages_end = 4;  // pages 1-3 get 0x00 in spare bytes 8-15

using Block = std::vector<std::uint8_t>;

// Sizes that follow from the page count: 32 pages give 16896 raw bytes, 16384 data bytes and 8192
// list entries; 16 pages give half of each.
struct Geometry {
    std::size_t pages = 0;
    std::size_t block_bytes() const { return pages * page_bytes; }
    std::size_t block_data_bytes() const { return pages * page_data_bytes; }
    std::size_t list_capacity() const { return pages * list_entries_per_page; }
};

// Everything here assumes the player's blocks of 16 or 32 pages of 528 bytes
// (a tag's valid byte count, for one, is 16 bits wide); an image of other
// blocks holds no player files.
Geometry geometry_of(const NandStore& store) {
    // The offset helpers below use the constant page_bytes, not the store's value, so any other
    // page size has to be refused before they run.
    if (store.page_bytes() != page_bytes || (store.pages_per_block() != 16 && store.pages_per_block() != 32)) {
        throw ImageError("blocks of " + std::to_string(store.pages_per_block()) + " pages of " +
                         std::to_string(store.page_bytes()) + " bytes hold no player files");
    }
    return Geometry{store.pages_per_block()};
}

// List entries fill only the data areas, so the offset jumps over each page's spare bytes: entry
// 255 is at 510, entry 256 at 528 and entry 300 at 616.
std::size_t list_offset(std::size_t entry) {
    return entry / list_entries_per_page * page_bytes + entry % list_entries_per_page * 2;
}

// The span points into `block`, so writing through it changes the block, and it must not outlive
// it. Page 1 gives bytes 1040 to 1055.
std::span<std::uint8_t> spare_of(Block& block, std::size_t page) {
    return std::span(block).subspan(page * page_bytes + page_data_bytes, spare_bytes);
}

// The file's bytes go into the data areas in page order.
void put_data(Block& block, std::span<const std::uint8_t> bytes) {
    // 600 bytes put 512 at offset 0 and 88 at offset 528; whatever lies after them is left as it
    // was. The caller must pass no more than the block's data bytes.
    for (std::size_t done = 0; done < bytes.size(); done += page_data_bytes) {
        const std::size_t count = std::min(page_data_bytes, bytes.size() - done);
        std::copy_n(bytes.begin() + std::ptrdiff_t(done), count,
                    block.begin() + std::ptrdiff_t(done / page_data_bytes * page_bytes));
    }
}

// The reverse of put_data. `length` must not exceed the block's data bytes, which
// read_file_content ensures by clamping it.
std::vector<std::uint8_t> get_data(const Block& block, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(length);
    for (std::size_t done = 0; done < length; done += page_data_bytes) {
        const auto page = block.begin() + std::ptrdiff_t(done / page_data_bytes * page_bytes);
        bytes.insert(bytes.end(), page, page + std::ptrdiff_t(std::min(page_data_bytes, length - done)));
    }
    return bytes;
}

// Builds the block that names all of a file's blocks, the link block itself as entry 0. No end
// marker is written: the 0xFF fill behind the last entry ends the list, which is why
// check_file_request keeps one entry free.
Block link_block(const Geometry& g, const FileType& type, const PlayerFile& file,
                 const std::vector<std::uint16_t>& list) {
    Block block(g.block_bytes(), 0xFF);
    for (std::size_t i = 0; i < list.size(); ++i) put_be16(block, list_offset(i), list[i]);
    const std::span<std::uint8_t> first = spare_of(block, 0);
    // A type without link letters leaves spare bytes 0-2 at 0xFF.
    if (type.link_letters != nullptr) std::copy_n(type.link_letters, 3, first.begin());
    first[3] = file.voice_code;
    // Repeats list entry 1; read_file returns this copy separately as link_image_block.
    put_be16(first, 10, file.image_block);
    // Pages 1-7 keep the ratings in spare bytes 0-3, 0xFF while the file is unrated.
    for (std::size_t page = 1; page < zeroed_spare_pages_end && page < g.pages; ++page) {
        std::fill_n(spare_of(block, page).begin() + 8, 8, std::uint8_t{0x00});
    }
    return block;
}

// The header is cut into 16-byte pieces, one per page's spare area, so header byte 40 lands in
// spare byte 8 of page 2. read_header joins them in the same order, and the two loops must stay in
// step.
Block image_block(const Geometry& g, const FileHeader& header) {
    Block block(g.block_bytes(), 0xFF);
    // No title images are drawn; their pages hold zeros.
    for (std::size_t page = 0; page < title_image_pages && page < g.pages; ++page) {
        // Only data areas are zeroed. On 32-page blocks, pages 16 to 31 keep 0xFF there.
        std::fill_n(block.begin() + std::ptrdiff_t(page * page_bytes), page_data_bytes, std::uint8_t{0x00});
    }
    const auto bytes = encode_header(header);
    for (std::size_t page = 0; page < g.pages && page * spare_bytes < bytes.size(); ++page) {
        const std::size_t at = page * spare_bytes;
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), std::min(spare_bytes, bytes.size() - at),
                    spare_of(block, page).begin());
    }
    return block;
}

// The tag occupies the spare bytes of page 0 alone, so read_tag can fetch it with a single page
// read. The spare bytes of the other pages stay 0xFF.
Block data_block(const Geometry& g, std::span<const std::uint8_t> bytes, const DataBlockTag& tag) {
    Block block(g.block_bytes(), 0xFF);
    put_data(block, bytes);
    const auto encoded = encode_tag(tag);
    std::copy(encoded.begin(), encoded.end(), spare_of(block, 0).begin());
    return block;
}

// Throws on any request that cannot be stored, before write_file has written anything. write_file
// also relies on it later, when it dereferences entry_of for every block of the list.
void check_file_request(const Geometry& g, const MediaMap& map, const PlayerFile& file,
                        const std::vector<std::uint16_t>& list, std::size_t content_bytes) {
    if (file.name.size() > max_name_length ||
        std::any_of(file.name.begin(), file.name.end(), [](char c) { return c == '\0' || c == '\xFF'; })) {
        throw std::invalid_argument("a file name is at most " + std::to_string(max_name_length) +
                                    " bytes, none of them 0x00 or 0xFF");
    }
    // The list includes the link and image blocks, so they too must be described by the map and
    // lie outside its first two entries.
    for (std::uint16_t block : list) {
        if (!map.holds_file_block(block))
            throw std::invalid_argument("block " + block_hex(block) + " is not a file block of the map");
    }
    // The list always ends with a no_block inside the link block.
    if (list.size() >= g.list_capacity()) {
        throw std::invalid_argument(std::to_string(list.size()) + " blocks do not fit a link block (at most " +
                                    std::to_string(g.list_capacity() - 1) + ")");
    }
    // Rounds up: 20000 bytes in blocks of 16384 need 2. Empty content needs 0, so such a file has
    // only its link and image blocks.
    const std::size_t needed = (content_bytes + g.block_data_bytes() - 1) / g.block_data_bytes();
    if (needed != file.data_blocks.size()) {
        throw std::invalid_argument(std::to_string(content_bytes) + " bytes fill " + std::to_string(needed) +
                                    " data blocks, not " + std::to_string(file.data_blocks.size()));
    }
}

FileHeader read_header(NandStore& store, const Geometry& g, std::uint16_t image) {
    Block block(g.block_bytes());
    store.read_block(image, block);
    // Header bytes no spare area holds read as 0xFF.
    std::array<std::uint8_t, file_header_bytes> bytes;
    bytes.fill(0xFF);
    for (std::size_t page = 0; page < g.pages && page * spare_bytes < bytes.size(); ++page) {
        const std::size_t at = page * spare_bytes;
        const auto spare = spare_of(block, page);
        std::copy_n(spare.begin(), std::min(spare_bytes, bytes.size() - at), bytes.begin() + std::ptrdiff_t(at));
    }
    return decode_header(bytes);
}

DataBlockTag read_tag(NandStore& store, std::uint16_t block) {
    // One page is enough of a Block for spare_of, as long as only page 0 is asked for.
    Block page(page_bytes);
    store.read_page(block, 0, page);
    return decode_tag(spare_of(page, 0).first<tag_bytes>());
}

// Collects what the flash says about one file without throwing on a broken list: gaps show up as
// list_ends being false, an absent header or an empty tag. The type comes from the map mark that
// led here, not from the link block.
PlayerFileView read_file(NandStore& store, const Geometry& g, const MediaMap& map, std::uint16_t link,
                         const FileType& type) {
    PlayerFileView view;
    view.file.link_block = link;
    view.file.type = type.letter;

    Block block(g.block_bytes());
    store.read_block(link, block);
    view.list_ends = false;
    // Stops at the first no_block. A list that fills the whole block without one is kept in full,
    // with list_ends left false.
    for (std::size_t i = 0; i < g.list_capacity(); ++i) {
        const std::uint16_t entry = get_be16(block, list_offset(i));
        if (entry == no_block) {
            view.list_ends = true;
            break;
        }
        view.block_list.push_back(entry);
    }
    const auto first = spare_of(block, 0);
    view.link_type_letters.assign(first.begin(), first.begin() + 3);
    view.link_voice_code = first[3];
    view.link_image_block = get_be16(first, 10);

    // Entry 0 is the link block itself, entry 1 the image block, and data blocks start at entry 2.
    // A shorter list leaves the later fields at their defaults.
    if (view.block_list.size() > 1) view.file.image_block = view.block_list[1];
    if (view.block_list.size() > 2) view.file.data_blocks.assign(view.block_list.begin() + 2, view.block_list.end());
    // An image block number outside the map's file blocks is not followed; the header stays empty
    // and the name, length and other header fields keep their defaults.
    if (view.block_list.size() > 1 && map.holds_file_block(view.file.image_block)) {
        view.header = read_header(store, g, view.file.image_block);
        view.file.name = view.header->name;
        view.file.file_length = view.header->file_length;
        view.file.voice_code = view.header->voice_code;
        view.file.image_bytes = view.header->image_bytes;
        view.file.title_lines = view.header->title_lines;
    }
    for (std::uint16_t data : view.file.data_blocks) {
        // An unusable block number still gets an entry, so tags[k] always belongs to
        // data_blocks[k].
        view.tags.push_back(map.holds_file_block(data) ? std::optional(read_tag(store, data)) : std::nullopt);
    }
    return view;
}

}  // namespace

// The name, block list and content size are checked before the first write, so a refused request
// leaves the flash as it was. file_length goes into the header as given, apart from the content
// size.
void write_file(NandStore& store, const PlayerFile& file, std::span<const std::uint8_t> content) {
    const FileType* type = block_mark_type(static_cast<std::uint8_t>(file.type));
    if (type == nullptr) throw std::invalid_argument(std::string("'") + file.type + "' is no file type");
    const Geometry g = geometry_of(store);
    MediaMap map = read_media_map(store);
    std::vector<std::uint16_t> list = {file.link_block, file.image_block};
    list.insert(list.end(), file.data_blocks.begin(), file.data_blocks.end());
    check_file_request(g, map, file, list, content.size());

    FileHeader header;
    header.type_text = type->text;
    header.voice_code = file.voice_code;
    // The size passed in counts the link and image blocks as well as the data blocks.
    header.block_count = header_block_count(store.layout().kind, list.size());
    header.link_block = file.link_block;
    header.image_block = file.image_block;
    header.first_data_block = file.data_blocks.empty() ? no_block : file.data_blocks.front();
    header.image_bytes = file.image_bytes;
    header.title_lines = file.title_lines;
    header.file_length = file.file_length;
    header.name = file.name;

    store.write_block(file.link_block, link_block(g, *type, file, list));
    store.write_block(file.image_block, image_block(g, header));
    const std::size_t n = file.data_blocks.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = k * g.block_data_bytes();
        // The last block takes the remainder: of 20000 bytes in blocks of 16384, block 0 gets
        // 16384 and block 1 gets 3616.
        const auto bytes = content.subspan(at, std::min(g.block_data_bytes(), content.size() - at));
        DataBlockTag tag;
        tag.type_text = type->text;
        tag.voice_code = file.voice_code;
        tag.sequence = static_cast<std::uint16_t>(k);
        // The tags chain the data blocks in both directions; the first points back to the link
        // block and the last points on to no_block.
        tag.previous_block = k == 0 ? file.link_block : file.data_blocks[k - 1];
        tag.this_block = file.data_blocks[k];
        tag.next_block = k + 1 < n ? file.data_blocks[k + 1] : no_block;
        // Fits 16 bits, because geometry_of allows at most 16384 data bytes per block.
        tag.valid_bytes = static_cast<std::uint16_t>(bytes.size());
        tag.reserved = 0;
        store.write_block(file.data_blocks[k], data_block(g, bytes, tag));
    }

    // The map goes last: until it marks the link block the file does not exist.
    map.marks[*map.entry_of(file.link_block)] = static_cast<std::uint8_t>(type->link_mark);
    // Starts at 1 because the link block has its own mark, the one list_files searches for. Image
    // and data blocks share the type letter and are reached only through the list.
    for (std::size_t i = 1; i < list.size(); ++i)
        map.marks[*map.entry_of(list[i])] = static_cast<std::uint8_t>(type->letter);
    write_media_map(store, map);
}

// Files come back in the order of their link blocks in the map, and each call reads the map
// afresh.
std::vector<PlayerFileView> list_files(NandStore& store) {
    const Geometry g = geometry_of(store);
    const MediaMap map = read_media_map(store);
    std::vector<PlayerFileView> files;
    for (std::size_t entry = first_file_entry; entry < map.marks.size(); ++entry) {
        // Marks that are no link mark give null here, which skips free blocks and the image and
        // data blocks of files.
        if (const FileType* type = link_mark_type(map.marks[entry])) {
            files.push_back(read_file(store, g, map, map.block_of(entry), *type));
        }
    }
    return files;
}

// Joins the data blocks in list order, taking from each the number of bytes its tag declares; the
// header's file_length plays no part.
std::vector<std::uint8_t> read_file_content(NandStore& store, const PlayerFileView& file) {
    const Geometry g = geometry_of(store);
    std::vector<std::uint8_t> content;
    Block block(g.block_bytes());
    for (std::size_t k = 0; k < file.tags.size() && k < file.file.data_blocks.size(); ++k) {
        // A block without a tag adds nothing, and the following data moves up, so the result is
        // then shorter than the file.
        if (!file.tags[k]) continue;
        store.read_block(file.file.data_blocks[k], block);
        // The count comes from flash and may exceed the block: 65535 is cut to 16384 on 32-page
        // blocks, which keeps get_data inside the buffer.
        const auto bytes = get_data(block, std::min<std::size_t>(file.tags[k]->valid_bytes, g.block_data_bytes()));
        content.insert(content.end(), bytes.begin(), bytes.end());
    }
    return content;
}

}  // namespace sim
