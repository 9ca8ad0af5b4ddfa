#include "media/map_copies.h"

#include "media/memory_map.h"

#include <algorithm>

namespace kesta::media {
namespace {

bool all_bytes(ConstPageView page, std::uint8_t value) {
    return std::all_of(page.bytes().begin(), page.bytes().end(), [value](std::uint8_t b) { return b == value; });
}

bool same_page(ConstPageView a, ConstPageView b) {
    return std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin());
}

bool known_mark(std::uint8_t mark) {
    return mark == mark_bad || mark == mark_free || mark == mark_absent || is_system_mark(mark) ||
           is_file_mark(mark) || is_file_block_mark(mark);
}

}  // namespace

PageState judge_map_page(ConstPageView page, const ConstPageView* other, std::size_t p, std::uint16_t chip_code) {
    if (all_bytes(page, absent_fill)) return PageState::absent;
    if (chip_code_of(page) != chip_code) return PageState::damaged;
    const auto data = page.data();
    if (p == 0 && (data[0] != mark_map_block || data[1] != mark_mirror_block)) return PageState::damaged;
    const bool marks_known = std::all_of(data.begin(), data.end(), known_mark);
    if (!marks_known && (other == nullptr || !same_page(page, *other))) return PageState::damaged;
    return PageState::whole;
}

MapPagesChoice choose_map_pages(ConstBlockView map, ConstBlockView mirror, bool mirror_read, std::uint16_t chip_code) {
    MapPagesChoice choice;
    const std::size_t pages = std::min(map_area_pages, map.pages());
    const bool mirror_usable = mirror_read && mirror.pages() == map.pages();
    for (std::size_t p = 0; p < map_area_pages; ++p) {
        if (p >= pages) {
            // A 16-page block's map area is all of it.
            choice.map[p] = choice.mirror[p] = PageState::absent;
            continue;
        }
        const ConstPageView map_page = map.page(p);
        if (!mirror_usable) {
            choice.map[p] = judge_map_page(map_page, nullptr, p, chip_code);
            choice.mirror[p] = PageState::damaged;
            continue;
        }
        const ConstPageView mirror_page = mirror.page(p);
        choice.map[p] = judge_map_page(map_page, &mirror_page, p, chip_code);
        choice.mirror[p] = judge_map_page(mirror_page, &map_page, p, chip_code);
        const bool both_sound = choice.map[p] != PageState::damaged && choice.mirror[p] != PageState::damaged;
        choice.copies_differ = choice.copies_differ || (both_sound && !same_page(map_page, mirror_page));
        choice.map_torn = choice.map_torn || (all_bytes(map_page, 0xFF) && choice.mirror[p] != PageState::damaged);
    }
    for (std::size_t p = 0; p < map_area_pages; ++p) {
        const bool map_sound = choice.map[p] != PageState::damaged;
        const bool mirror_sound = choice.mirror[p] != PageState::damaged;
        choice.source[p] = MapSource::map_block;
        if (choice.map_torn) {
            // The map block is half old, half new: only the mirror is one map.
            choice.source[p] = MapSource::mirror;
            choice.lost[p] = !mirror_sound;
        } else if (!map_sound) {
            const bool mirror_stands_in = mirror_sound && !choice.copies_differ;
            if (mirror_stands_in) choice.source[p] = MapSource::mirror;
            choice.lost[p] = !mirror_stands_in;
        }
    }
    return choice;
}

std::string describe_map_state(const MapState& state) {
    std::string damage;
    for (const std::string& line : state.damage) damage += (damage.empty() ? "" : "; ") + line;
    switch (state.health) {
        case MapHealth::whole: return "";
        case MapHealth::to_mend:
            return damage + "; the other copy serves, and nothing was written: the next change or "
                            "kesta check --repair mends the map";
        case MapHealth::read_only:
            return damage + ": no whole copy of that page is left, so the player is open for reading only and "
                            "every change is refused; kesta check shows the damage, kesta format clears it "
                            "(and the files)";
        case MapHealth::went_away:
            return state.map_block_landed
                       ? "the player went away after the change was made, while the map's mirror was written: the "
                         "change stands, and the next change or kesta check --repair mends the mirror"
                       : "the player went away while its map was written: it holds its files as before this change "
                         "or as after it, whole either way; kesta check shows which, and kesta check --repair mends "
                         "the map's copies";
    }
    return damage;
}

void set_map_state(const void* device, MapState state) {
    MapStates& states = map_states();
    const std::lock_guard<std::mutex> guard(states.lock);
    if (state.health == MapHealth::whole && !state.mirror_first) {
        states.states.erase(device);
    } else {
        states.states[device] = std::move(state);
    }
}

MapState map_state(const void* device) {
    MapStates& states = map_states();
    const std::lock_guard<std::mutex> guard(states.lock);
    const auto found = states.states.find(device);
    return found == states.states.end() ? MapState{} : found->second;
}

}  // namespace kesta::media
