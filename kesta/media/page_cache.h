#pragma once
// The pages of file records (link block lists, headers, data block tags) read
// from one open device, kept so that a command that lists the files, looks
// one up by name, proves its blocks and copies it reads each of those pages
// from the player once. On a real port every page costs about 1,600 port
// accesses, and the file table is what every command walks.
//
// What is kept is dropped whenever it may no longer be what the flash holds:
// when the device's map holds other bytes than when the pages were read (a
// map update, a reload that found a changed map), when any command that may
// change a flash was sent (flash_changes), or when another device asks. A
// device record that was not opened through the library keeps nothing.

#include "link/flash_device.h"

#include <cstdint>
#include <span>

namespace kesta::media {

// Pages `first` to `first + count - 1` of `block`, back to back in `out`
// (which must hold them), from the pages kept or else from the player. A run
// from page 0 goes in one command. False, with nothing kept, when a read fails.
bool read_record_pages(FlashDevice& device, std::uint16_t block, std::uint32_t first, std::uint32_t count,
                       std::span<std::uint8_t> out);

// Drops every page kept (the library's reset).
void forget_record_pages();

}  // namespace kesta::media
