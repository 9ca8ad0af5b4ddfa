#pragma once
// A save of block 0 that did not go through (the station went dark, the
// write or the commit failed) may have landed part-way: the station
// programs a block from its start, so the block then holds the first bytes
// of the new image over the rest of the old one. Most such mixtures fail
// the checksum, but a byte sum misses some: a reorder moves entries and
// their flag words (a permutation keeps the sum), and a surface test's final
// save moves the free and bad counters and the defective marks by amounts
// that cancel. So the library keeps, per port, block 0 as it last read or
// wrote it and, until the next save through that port goes through, the
// image of a save that did not; a load that finds exactly such a mixture
// takes the directory for damaged, as one whose checksum failed.
//
// Nothing here is stored on the player: the check holds only while this
// library is loaded (a host that keeps running, such as the mount).

#include "legacy/legacy_device.h"

namespace kesta::legacy {

// Block 0 as read from the station.
void note_block_0(const LegacyDevice& device, const LegacyDirectory& stored);
// A save is about to write `image` to block 0.
void begin_save(const LegacyDevice& device, const LegacyDirectory& image);
// The save went through (written and committed): block 0 holds `image`.
void end_save(const LegacyDevice& device, const LegacyDirectory& image);
// Whether `stored` is the first bytes of the port's unfinished save over the
// rest of block 0 as it was before that save, and neither of the two whole.
bool is_cut_save(const LegacyDevice& device, const LegacyDirectory& stored);

}  // namespace kesta::legacy
