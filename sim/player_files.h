#pragma once
// Files on an emulated player, laid out and read back by the emulator's own
// code, so that what the library writes can be checked against an
// independent reading and the library's reader can be fed files it did not
// write itself.
//
// A file is a link block (its block list; its number is the file's handle),
// an image block (title images and, in the spare areas, the FileHeader) and
// data blocks (the file's bytes, each with a DataBlockTag). The map marks the
// link block with the type's upper-case letter and the other blocks with the
// lower-case one.

#include "file_records.h"
#include "nand_store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct PlayerFile {
    std::uint16_t link_block = 0;  // the file's handle
    char type = 'e';               // 'd' doc, 'e' etc, 'm' mp3, 'p' pcm, 't' tel
    std::string name;
    std::uint32_t file_length = 0;  // as the header records it
    std::uint8_t voice_code = 0;
    std::uint16_t image_block = 0;
    std::vector<std::uint16_t> data_blocks;
    std::uint16_t image_bytes = 0;
    std::uint16_t title_lines = 0;

    bool operator==(const PlayerFile&) const = default;
};

// Writes the link, image and data blocks of a file and then marks its blocks in
// the map block. `content` is what the data blocks hold, in order (for an mp3
// file with the gap after its first four bytes), and must fill them: every data
// block but the last full, none for empty content. The blocks are the caller's
// choice and need not be free. Throws std::invalid_argument for an unknown type,
// a name that cannot be stored, a block the map does not give to files, more
// blocks than a link block can list and still end the list with 0xFFFF, or
// content that does not fill the data blocks.
void write_file(NandStore& store, const PlayerFile& file, std::span<const std::uint8_t> content);

// A file as found on the flash, faults and all.
struct PlayerFileView {
    // Link block and type from the map, name, length, voice code, image bytes
    // and title lines from the header, image and data blocks from the list.
    PlayerFile file;
    std::vector<std::uint16_t> block_list;          // link block entries before the first 0xFFFF
    bool list_ends = true;                          // false: no 0xFFFF in the whole link block
    std::string link_type_letters;                  // link block page 0 spare bytes 0-2
    std::uint8_t link_voice_code = 0;               // ... byte 3
    std::uint16_t link_image_block = 0;             // ... bytes 10-11
    std::optional<FileHeader> header;               // none when list entry 1 names no file block
    std::vector<std::optional<DataBlockTag>> tags;  // one per data block; none for a block off the media
};

// The files in map order: every entry from 2 on marked 'D', 'E', 'M', 'P' or 'T'.
std::vector<PlayerFileView> list_files(NandStore& store);
// The valid bytes of the data blocks, in list order.
std::vector<std::uint8_t> read_file_content(NandStore& store, const PlayerFileView& file);
// One line per fault in the files and their map marks; empty when consistent.
std::vector<std::string> check_files(NandStore& store);

}  // namespace sim
