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

// The map area (the pages that can carry the map) of a device's map block
// and of its mirror, as the last load read them or the last map write left
// them (read back), with what makes them valid: the same device, no command
// sent since that may change a flash, and the map block's first `map_pages`
// pages still holding these bytes on the player.
struct KeptMapArea {
    std::uint64_t registration = 0;
    std::uint64_t changes = 0;
    std::uint16_t base_block = 0;
    std::uint32_t map_pages = 0;
    std::vector<std::uint8_t> map_block;  // empty: nothing kept
    std::vector<std::uint8_t> mirror;
    bool mirror_read = false;
};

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
    KeptMapArea map_area;

    // Drops every page kept (the library's reset).
    void reset() {
        const std::lock_guard<std::mutex> guard(lock);
        pages.clear();
        registration = 0;
        map_area = {};
    }
};

// Pages `first` to `first + count - 1` of `block`, back to back in `out`
// (which must hold them), from the pages kept or else from the player. A run
// from page 0 goes in one command. False, with nothing kept, when a read fails.
bool read_record_pages(FlashDevice& device, std::uint16_t block, std::uint32_t first, std::uint32_t count,
                       std::span<std::uint8_t> out);

// The map areas of both map copies, `area_pages` pages each, into `map_block`
// and `mirror`. When the areas kept for this device are still valid, only the
// map block's map pages are read (one command) and, when they hold what was
// kept, the rest comes from what was kept: the map a load takes is then the
// one a whole reading would take. Otherwise both are read from the player;
// `mirror_read` says whether the mirror's read worked. False when the map
// block's read failed.
bool read_map_areas(FlashDevice& device, std::uint32_t area_pages, std::span<std::uint8_t> map_block,
                    std::span<std::uint8_t> mirror, bool& mirror_read);
// Keeps the map areas of both copies as the player holds them now, for the
// reloads of this device that follow; `map_pages` of the map block's pages
// are what a reload reads to confirm them. Only for a map block whose every
// page a load found sound: a reload that finds its map pages unchanged then
// has nothing else to learn from it.
void keep_map_areas(const FlashDevice& device, std::uint32_t map_pages, std::span<const std::uint8_t> map_block,
                    std::span<const std::uint8_t> mirror, bool mirror_read);
// Nothing kept of this device's map areas: the next load reads them whole.
void forget_map_areas();

// Drops every page kept, so that the next reads come from the player: for a
// reading that must be the cable's own again, not the first one repeated.
void forget_record_pages();

// The library's one record of them, kept in LibraryState (defined there).
RecordPages& record_pages();

}  // namespace kesta::media
