#pragma once
// The map block and its mirror as two copies of one map. Every map update
// writes both, and reads each back, so a power cut or a pulled player leaves
// at least one of them whole: a cut in the first write leaves the other copy
// with the map as it was, a cut in the second leaves the new map. On flash a
// cut block write leaves the pages that were programmed and the rest erased.
//
// A load takes the map page by page from whichever copy holds that page
// whole, and writes nothing: what it found damaged is kept beside the device
// and mended by the next map update. Where both copies of a page are damaged
// no map update is made at all: the device is open for reading only.

#include "media/block_view.h"
#include "media/map_block.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kesta::media {

enum class MapSource : std::uint8_t { map_block, mirror };

// One page of one copy: whole (the media's chip code, known marks or marks
// the other copy agrees with, page 0 naming the two map blocks), covering no
// block (0xCC throughout), or damaged (erased by a cut, no code, another
// chip's code, marks no map holds).
enum class PageState : std::uint8_t { whole, absent, damaged };

// Page p of one copy; `other` is the same page of the other copy, when it
// was read: marks this library does not know are taken only when both
// copies hold them alike.
PageState judge_map_page(ConstPageView page, const ConstPageView* other, std::size_t p, std::uint16_t chip_code);

struct MapPagesChoice {
    std::array<PageState, map_area_pages> map{};
    std::array<PageState, map_area_pages> mirror{};
    std::array<MapSource, map_area_pages> source{};  // the copy each loaded page comes from
    std::array<bool, map_area_pages> lost{};         // damaged in both copies (or no copy to trust)
    bool map_torn = false;      // the map block was cut in its write: the mirror holds the map as it was
    bool copies_differ = false;  // whole pages of the two copies that disagree
};

// Judges every page of both copies and chooses, page by page, the copy to
// load. A torn map block gives way to the mirror in every page. Otherwise the
// map block's page is taken while it is whole, and the mirror's page stands
// in for a damaged one only when the two copies agree everywhere else (a
// mirror from another generation, as earlier software left it, would give
// blocks of living files away as free).
MapPagesChoice choose_map_pages(ConstBlockView map, ConstBlockView mirror, bool mirror_read, std::uint16_t chip_code);

// What became of a device's map as its last load or map update left it.
enum class MapHealth : std::int32_t {
    whole = 0,        // both copies whole and alike
    to_mend = 1,      // a copy is damaged or behind; the other serves
    read_only = 2,    // a page is damaged in both copies: no change is made
    went_away = 3,    // the last map update did not land whole: the player went away or failed
};

struct MapState {
    MapHealth health = MapHealth::whole;
    // The next update writes the mirror first: it is no copy to fall back on.
    bool mirror_first = false;
    // With went_away: the map block's new content landed, only the mirror's did not.
    bool map_block_landed = false;
    // What is damaged, one line per copy and page, for a person to read.
    std::vector<std::string> damage;
};

// One line that says what is damaged and what mends it (empty for a whole map).
std::string describe_map_state(const MapState& state);

// The state kept beside the device record, whose layout callers know; every
// load sets it anew. A device never loaded reads as whole.
void set_map_state(const void* device, MapState state);
MapState map_state(const void* device);

// Every device's map state.
struct MapStates {
    std::mutex lock;
    std::map<const void*, MapState> states;

    void reset() {
        const std::lock_guard<std::mutex> guard(lock);
        states.clear();
    }
};

// The library's one record of it, kept in LibraryState (defined there).
MapStates& map_states();

}  // namespace kesta::media
