#pragma once
// Reading what a file's blocks say about it: its header (from the spare areas
// of the image block) and its block list (from the data areas of the link
// block). Everything read is untrusted: block numbers outside the map are
// refused and every copy is bounded.

#include "link/flash_device.h"
#include "media/file_layout.h"

#include <cstdint>

namespace kesta::media {

// The device's block buffer as one block of its size.
ConstBlockView device_block(const FlashDevice& device);

// The big-endian word `word` of page 0 of `block`; 0 when the read fails or
// the word is 0xFFFF.
std::uint16_t read_page_word(FlashDevice& device, std::uint16_t block, std::size_t word);

// The image block of the file with this handle, once the map gives it to that
// file (marked with the lower case of the link block's type letter); 0 when
// the handle names no file, or with media_damaged as the device's last error
// when the list names a block that is not the file's own (a map block, say).
std::uint16_t owned_image_block(FlashDevice& device, std::uint16_t handle);

// The pages of an image block that hold a header's fields (pages 0 and 1:
// bytes 0 to 19) and, with `whole_name`, the pages up to the one where the
// name ends; into `out` (a block's worth), giving the pages read, 0 when a
// read fails. Decoding those pages gives the header as the whole block would.
std::uint32_t read_header_pages(FlashDevice& device, std::uint16_t image_block, bool whole_name,
                                std::span<std::uint8_t> out);

// The pages of a link block up to the one that holds the end of its block
// list (a 0xFFFF entry), or all of them when none does; into `out` (a block's
// worth), giving the pages read, 0 when a read fails.
std::uint32_t read_list_pages(FlashDevice& device, std::uint16_t link_block, std::span<std::uint8_t> out);

// Fills `header` in the PC's byte order with a NUL-terminated name; gives the
// type code (an unknown type text reads as etc) or 0 on failure.
std::uint16_t read_file_header(FlashDevice& device, std::uint16_t handle, FileHeader& header);

// Fills the device's block_list from the header's link block; gives the number
// of entries (block_count + 2) or 0 on failure. Only the pages that hold those
// entries are read; the rest of the block's list reads 0xFFFF.
std::uint16_t read_block_list(FlashDevice& device, const FileHeader& header);

}  // namespace kesta::media
