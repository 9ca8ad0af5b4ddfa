#pragma once
// Block 0 (the directory) as this library last read it from the station or
// saved it there, so that a command that opens the station and copies files
// moves those 32 KB once instead of at every look (a real port takes about
// 0.13 s for each): a batch copy takes it (DirectorySource::held), every
// other load reads the player.
//
// The copy is the station's block 0 only while nothing else could have
// changed it: it belongs to one open device, any block write to the station
// drops it (a save holds the image it wrote again), a failed status drops it,
// and it is not taken after `held_directory_ms`, so a host that keeps a
// device open reads the directory afresh for each command (a player may have
// been taken out of its station and changed elsewhere meanwhile).

#include "legacy/legacy_device.h"

#include <cstdint>

namespace kesta::legacy {

inline constexpr std::uint32_t held_directory_ms = 5000;

// The held block 0 of this device, or null.
const LegacyDirectory* held_directory(const LegacyDevice* device);
void hold_directory(const LegacyDevice* device, const LegacyDirectory& stored);
void forget_held_directory();

}  // namespace kesta::legacy
