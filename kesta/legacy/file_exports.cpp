// The exports of the older player's files: counts, file information, delete,
// rename, reorder and the refresh test. Every change reloads the directory,
// checks its arguments against what was reloaded, changes the held copy and
// saves it; a refused change sends nothing, and a save that fails puts the
// held copy back as the player still has it.
#include "errors/export_guard.h"
#include "errors/error_stores.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "legacy/cut_saves.h"
#include "legacy/directory_check.h"
#include "legacy/directory_edits.h"
#include "legacy/directory_io.h"
#include "legacy/legacy_state.h"
#include "legacy/legacy_export.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>
#include <new>

using namespace kesta;
using namespace kesta::legacy;

namespace {

// Reloads, lets `edit` check and change the held image, saves. `edit` returns
// false to refuse; nothing is written then, nor when the reloaded directory
// cannot be trusted (a wrong checksum, more files than places: only a reset
// replaces it). A failed reload leaves `load_failure` in the legacy error
// word when one is given.
template <class Edit>
bool change_directory(StationLink& link, Edit edit, std::int16_t load_failure = ERR_NONE) {
    // The device's image is replaced by the reload even when the change is then refused, so a
    // caller's place numbers are judged against what the player holds now, not against an earlier
    // listing.
    LegacyDevice& device = link.device();
    bool trusted = false;
    if (!load_directory(link, &trusted)) {
        if (load_failure != ERR_NONE) set_error_word(load_failure);
        return false;
    }
    if (!trusted) {
        // A count beyond the places is reported ahead of a wrong checksum when both are true,
        // replacing the error the load has set.
        errors::set_shared_error(device.directory.file_count > entry_places ? ERR_TOO_MANY_FILES : ERR_CHECKSUM);
        return false;
    }
    std::unique_ptr<LegacyDirectory> before(new (std::nothrow) LegacyDirectory);
    if (!before) {
        set_error_word(ERR_HOST_MEMORY);
        return false;
    }
    // Taken after the reload and before the edit, so it holds the player's present directory with
    // the load's own adjustments.
    std::memcpy(before.get(), &device.directory, sizeof(LegacyDirectory));
    // A refusal does not put the copy back, so an edit must finish all its checks before it
    // changes anything.
    if (!edit(device.directory)) {
        errors::set_shared_error(ERR_FILE_NOT_FOUND);
        return false;
    }
    if (save_directory(link)) return true;
    // Undoes the new date and checksum that save_directory put into the image as well as the edit.
    std::memcpy(&device.directory, before.get(), sizeof(LegacyDirectory));
    return false;
}

// Places that are all distinct file places, highest first.
bool sorted_file_places(const LegacyDirectory& image, const std::uint16_t* places, std::uint16_t count,
                        std::uint16_t* sorted) {
    // `sorted` needs room for `count` places, at most 63. It may be partly filled when the answer
    // is false, so it is of use only after true.
    if (count == 0 || places == nullptr || count > entry_places) return false;
    std::bitset<entry_places> seen;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The place check comes first because it also keeps the number below 63, the range the bit
        // set can take. A place listed twice is refused, as the second removal would hit whichever
        // file had moved into it.
        if (!is_file_place(image, places[i]) || seen.test(places[i])) return false;
        seen.set(places[i]);
        sorted[i] = places[i];
    }
    std::sort(sorted, sorted + count, [](std::uint16_t a, std::uint16_t b) { return a > b; });
    return true;
}

// The stored kind is turned round: 0x80 in the entry gives a clear 0x80 bit here, and any other
// kind gives a set one. Of the flag word only bits 0x30 pass, so kind 0x00 with flags 0x0011 gives
// 0x90. The caller has already checked the place.
std::uint16_t attributes_of(const LegacyDirectory& image, std::size_t place) {
    const std::uint16_t kind = image.entries[place].kind == 0x80 ? 0 : 0x80;
    return static_cast<std::uint16_t>(kind | (image.flag_areas[place].flags & 0x30));
}

}  // namespace

extern "C" {

KESTA_API int32_t kesGetFileNumbers(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink&) -> int32_t {
        // Taken from the held image; nothing is read from the player for it.
        return device->directory.file_count;
    });
}

KESTA_API int32_t kesGetMaxFileNumbers(void) { return static_cast<int32_t>(entry_places); }

KESTA_API int32_t kesGetFileInfo(LegacyDevice* device, int32_t place, FileInfo* info) {
    return legacy_export(__func__, device, 0, [&](StationLink&) -> int32_t {
        if (info == nullptr) return 0;
        const LegacyDirectory& image = device->directory;
        // used_places gives 0 for a count beyond the places, so no entry of such an image is
        // handed out.
        if (place < 0 || static_cast<std::size_t>(place) >= used_places(image)) return 0;
        const LegacyEntry& entry = image.entries[place];
        std::memset(info, 0, sizeof *info);
        info->record_size = sizeof(FileInfo);
        // The length stops at the 108 bytes of the field, so a stored name without a terminator is
        // not read on into the next entry.
        std::memcpy(info->name, entry.name, strnlen(entry.name, name_bytes));
        info->file_size = entry.size;
        info->file_type = attributes_of(image, static_cast<std::size_t>(place));
        info->time_stamp = entry.time_stamp;
        info->time_stamp_2 = entry.time_stamp;
        return 1;
    });
}

KESTA_API int32_t kesDeleteFile(LegacyDevice* device, int32_t place) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        // Refused before the reload, which saves reading block 0; whether the place holds a file
        // can only be told afterwards, inside the edit.
        if (place < 0) return 0;
        return change_directory(link, [place](LegacyDirectory& image) {
                   if (!is_file_place(image, place)) return false;
                   remove_file(image, static_cast<std::size_t>(place));
                   return true;
               })
                   ? 1
                   : 0;
    });
}

KESTA_API int32_t kesDeleteFiles(LegacyDevice* device, const uint16_t* places, uint16_t count) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        if (places == nullptr || count == 0 || count > entry_places) return 0;
        return change_directory(link, [places, count](LegacyDirectory& image) {
                   std::uint16_t sorted[entry_places];
                   if (!sorted_file_places(image, places, count, sorted)) return false;
                   // Highest place first, because remove_file moves the later entries down. With
                   // places 2 and 5, removing 5 leaves 2 where it was; removing 2 first would turn
                   // 5 into 4 and delete the wrong file.
                   for (std::uint16_t i = 0; i < count; ++i) remove_file(image, sorted[i]);
                   return true;
               })
                   ? 1
                   : 0;
    });
}

KESTA_API int32_t kesRename(LegacyDevice* device, int32_t place, const char* name) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        // The name can be judged without the directory, so a bad one costs no reload.
        if (!name_fits(name)) return 0;
        // A failed reload ends with ERR_PLAYER_CHANGED in the error word, over whatever the load
        // put there; the other edits leave the load's own error. Only the entry's name changes,
        // not its chain or flags.
        return change_directory(
                   link,
                   [place, name](LegacyDirectory& image) {
                       if (!is_file_place(image, place)) return false;
                       set_name(image.entries[place], name);
                       return true;
                   },
                   ERR_PLAYER_CHANGED)
                   ? 1
                   : 0;
    });
}

KESTA_API int32_t kesRemapFileOrder(LegacyDevice* device, const uint16_t* list, uint16_t count) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        if (count > entry_places || (count != 0 && list == nullptr)) return 0;
        return change_directory(link, [list, count](LegacyDirectory& image) {
                   // The list may be shorter than the file count: the files from place `count` on
                   // keep their places. List 2, 0, 1 puts the third file first and moves the first
                   // two down. A count of 0 is accepted and still dates and saves the directory.
                   if (!is_reorder_of(image, list, count)) return false;
                   reorder(image, list, count);
                   return true;
               })
                   ? 1
                   : 0;
    });
}

KESTA_API int32_t kesta_ext_legacy_check(LegacyDevice* device, KestaFaultSink sink, void* context) {
    return legacy_export(__func__, device, -1, [&](StationLink& link) -> int32_t {
        // Read into an image of its own, so the check sees the stored bytes without the load's
        // adjustments and the device's directory stays as it is.
        std::unique_ptr<LegacyDirectory> stored(new LegacyDirectory);
        if (!read_stored_directory(link, *stored)) return -1;
        DirectoryCheck check = check_directory(*stored);
        // Added only where the checksum holds, since check_directory already reports one that does
        // not.
        if (stored->checksum == directory_checksum(*stored) && is_cut_save(*device, *stored)) {
            check.faults.push_back("block 0: a directory save cut part-way (its checksum does not show it)");
        }
        if (sink != nullptr) {
            // Each text lives only until this call returns, so a sink that wants to keep it must
            // copy it. Without a sink the faults are still counted and returned.
            for (const std::string& fault : check.faults) sink(context, fault.c_str());
        }
        return static_cast<int32_t>(check.faults.size());
    });
}

KESTA_API int32_t kesta_ext_legacy_free_leaked_blocks(LegacyDevice* device, uint16_t* freed, uint32_t capacity) {
    return legacy_export(__func__, device, -1, [&](StationLink& link) -> int32_t {
        std::unique_ptr<LegacyDirectory> stored(new LegacyDirectory);
        if (!read_stored_directory(link, *stored)) return -1;
        const DirectoryCheck check = check_directory(*stored);
        // A block that looks unowned may belong to a file whose chain is broken before it, so
        // nothing is freed until every chain is whole.
        if (!check.chains_whole) {
            set_error_word(ERR_CRITICAL);
            return -1;
        }
        // Nothing leaked means no reload and no write.
        if (check.unowned.empty()) return 0;
        // The reload must find the same blocks unowned: a directory changed or
        // misread in between frees nothing.
        const bool saved = change_directory(link, [&check](LegacyDirectory& image) {
            // Compared as whole lists, numbers and order alike. The load marks block 0 used in
            // this image, which does not upset the comparison because block 0 is never listed as
            // unowned.
            if (check_directory(image).unowned != check.unowned) return false;
            free_unowned_blocks(image, check.unowned);
            return true;
        });
        if (!saved) return -1;
        // Filled in only once the save went through. The return value is the full number freed, so
        // with five blocks and a capacity of 3 the caller gets three numbers and the answer 5.
        if (freed != nullptr) std::copy_n(check.unowned.begin(), std::min<std::size_t>(capacity, check.unowned.size()), freed);
        return static_cast<int32_t>(check.unowned.size());
    });
}

KESTA_API int32_t kesta_ext_legacy_summary(const LegacyDevice* device, KestaLegacySummary* summary) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        // The device is looked up as live before its directory is touched. No link is used here:
        // the summary is of the held image, with the year stored as an offset from 1900.
        if (summary == nullptr || !is_live(device)) return 0;
        const LegacyDirectory& image = device->directory;
        *summary = {image.year + 1900, image.month,       image.day,        image.total_blocks,
                    image.used_blocks, image.free_blocks, image.bad_blocks, image.mp3_count};
        return 1;
    });
}

KESTA_API int32_t kesRefreshContents(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        // The station is tried before the player and the player before the read, so that each
        // failure gets its own error word.
        if (!link.ready()) {
            set_error_word(ERR_NO_DOCKING_STATION);
            return 0;
        }
        if (link.status() == 0) {
            set_error_word(ERR_PLAYER_NOT_FOUND);
            return 0;
        }
        // Always reads the player, as no held source is asked for. The device's image is replaced
        // even when the answer turns out to be that the contents changed.
        const std::optional<std::uint32_t> checksum = load_directory(link);
        if (!checksum) {
            set_error_word(ERR_COMMUNICATION);
            return 0;
        }
        // Both sums are taken over the bytes of the image, not from its stored checksum field. The
        // load takes its sum before adjusting totals, so a block 0 untouched since the last save
        // gives the sum that save remembered.
        if (saved_checksum_of(*device) == checksum) {
            set_error_word(ERR_NONE);
            return 1;
        }
        set_error_word(ERR_PLAYER_CHANGED);
        return 0;
    });
}

}  // extern "C"
