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
#include "media/block_view.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace kesta::media {

// The pages kept, of the one device that asked last, with what made them
// valid. One lives in LibraryState.
struct RecordPages {
    std::mutex lock;
    std::uint64_t registration = 0;
    std::uint64_t changes = 0;
    std::uint16_t base_block = 0;
    std::uint16_t pages_per_block = 0;
    std::vector<std::uint8_t> map;
    std::unordered_map<std::uint32_t, std::array<std::uint8_t, page_bytes>> pages;  // block << 8 | page

    // Drops every page kept (the library's reset).
    void reset() {
        const std::lock_guard<std::mutex> guard(lock);
        pages.clear();
        registration = 0;
    }
};

// Pages `first` to `first + count - 1` of `block`, back to back in `out`
// (which must hold them), from the pages kept or else from the player. A run
// from page 0 goes in one command. False, with nothing kept, when a read fails.
bool read_record_pages(FlashDevice& device, std::uint16_t block, std::uint32_t first, std::uint32_t count,
                       std::span<std::uint8_t> out);

// Drops every page kept, so that the next reads come from the player: for a
// reading that must be the cable's own again, not the first one repeated.
void forget_record_pages();

// The library's one record of them, kept in LibraryState (defined there).
RecordPages& record_pages();

}  // namespace kesta::media
