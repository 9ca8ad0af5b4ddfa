#pragma once
// The map block and its mirror as two copies of one map. Every map update
// writes the map block and then the mirror, so a power cut leaves at least one
// of them whole: a cut in the map write leaves the mirror with the map as it
// was, a cut in the mirror write leaves the new map. On flash a cut block
// write leaves the pages that were programmed and the rest erased, so a map
// cut in its write shows erased pages where the mirror has none.

#include "media/block_view.h"

#include <cstdint>

namespace kesta::media {

enum class MapSource { map_block, mirror };

struct MapCopyChoice {
    MapSource source = MapSource::map_block;
    // Write the copy that was not chosen from the chosen one before anything
    // else is written: a torn map block (the player's own firmware reads only
    // that one), or a mirror that is torn or older than the map (as a player
    // written before the mirror was kept up to date has it), so that the next
    // update again finds one whole copy to fall back on.
    bool rewrite_other = false;
};

// A copy that may be used: its map pages are in order, carry the media's
// chip code, and its first two entries name the two map blocks.
bool map_copy_whole(ConstBlockView block, std::uint16_t chip_code);

// The map block is taken unless it was cut in its write (a page of its map
// area is erased where the whole mirror's is not) and the mirror is whole. A map
// damaged in any other way stays the map block's business: the mirror may be
// older than it (written only after a format by earlier software), and
// taking it would give blocks of living files away as free.
MapCopyChoice choose_map_copy(ConstBlockView map, ConstBlockView mirror, bool mirror_read, std::uint16_t chip_code);

// Whether a device's mirror is torn or older than its map block, as its
// last map load found it. Such a mirror is no copy to fall back on, so the
// next map update writes it first; a load alone writes nothing. Kept beside
// the device record, whose layout callers know, in the library's handle
// registry: a device that is closed takes its mark with it.
void set_mirror_behind(const void* device, bool behind);
bool mirror_behind(const void* device);

}  // namespace kesta::media
