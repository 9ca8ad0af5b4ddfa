#pragma once
// The port-time estimates (port_estimate.h) of the Y25/Y35 commands that can
// keep a person waiting, from what the open found and the listing shows.

#include "family/player.h"
#include "port_estimate.h"

#include "kesta/kesta.h"

#include <vector>

namespace flash_estimate {

// `model` is the library's: 1 Y25, 2 Y35.
port_estimate::Media media_of(FlashDevice* device, int model);
// The listing of every file (ls): the map's file count, each name taken as
// fitting the header's first two pages.
double listing(FlashDevice* device, int model);
// The check: every file's list and header fields, and a tag page for each
// block in use beyond the files' link and image blocks.
double check(FlashDevice* device, int model);
// Deleting `gone` from `all` (the listing) with the packing of the link
// blocks: each etc or mp3 link block above the first one deleted and below
// the highest moves down (taken as packed before, with no free slot between).
double remove(FlashDevice* device, int model, const std::vector<PlayerFile>& all,
              const std::vector<PlayerFile>& gone);
// Re-testing the blocks the map marks bad.
double bad_block_test(FlashDevice* device, int model);

}  // namespace flash_estimate
