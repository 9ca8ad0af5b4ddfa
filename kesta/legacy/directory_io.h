#pragma once
// Loading the player's directory into a device record and saving it back,
// over the device's link (a link is a view of its device: passed by value).

#include "legacy/legacy_device.h"
#include "legacy/station_link.h"

#include <cstdint>
#include <ctime>
#include <optional>

namespace kesta::legacy {

std::tm local_date();
// Year, month and day of the last save.
void stamp_date(LegacyDirectory& image, const std::tm& date);

// Reads block 0 and, only when that worked, makes it the device's image (a
// fresh one in memory when the player holds none) and sets the byte figures.
// The checksum of the image as read (or made) on success. `trusted`, when
// given, tells whether the image may be changed and saved: a fresh one, or a
// stored one whose checksum is right and whose file count fits the places. A
// wrong checksum is most often a block 0 whose write was cut part-way; saving
// a change would give that mixture a right checksum for good. A mixture of a
// save this library could not finish counts as a wrong checksum even where
// the sum happens to match (cut_saves.h).
//
// `held` lets a batch copy take block 0 as this library last read or saved
// it (held_directory.h) instead of moving it again; every other load reads
// the player.
enum class DirectorySource { player, held };
std::optional<std::uint32_t> load_directory(StationLink link, bool* trusted = nullptr,
                                            DirectorySource source = DirectorySource::player);
// The device's total and free bytes from the counters of the image it holds.
void set_byte_figures(LegacyDevice& device);
// Reads block 0 into `image` exactly as the player holds it (nothing
// adjusted, the held copy untouched), for a check.
bool read_stored_directory(StationLink link, LegacyDirectory& image);
// Dates and checksums the image, writes it to block 0 and commits it; the
// checksum is remembered (in the device and for its port, see
// LibraryRecords) only once both went through.
bool save_directory(StationLink link);

}  // namespace kesta::legacy
