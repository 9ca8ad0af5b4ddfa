/*
 * C exports for deleting, renaming, rating and repairing files on a player. Each one checks the
 * device pointer, turns an index or name into a handle where needed, and passes the work to the
 * media functions, reducing most results to 1 or 0. Handle 0 means no such file throughout, so it
 * stops a call before anything is changed. Lookups by index also move the device's find_cursor.
 */
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "link/device_check.h"
#include "link/player_link.h"
#include "media/file_deletion.h"
#include "media/file_lookup.h"
#include "media/file_rename.h"
#include "media/file_reorder.h"
#include "media/file_table.h"
#include "media/memory_map.h"
#include "media/ratings.h"
#include "link/device_registry.h"

#include <vector>

using namespace kesta;

extern "C" {

KESTA_API uint16_t Y25_QueryDeleteFileBlock(FlashDevice* device, uint16_t handle) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        // The device check comes first in the condition, so a refused pointer is never
        // dereferenced.
        return kesta::link::is_live_device(device) && media::query_delete(*device, handle) ? 1 : 0;
    });
}

KESTA_API uint16_t Y25_FlushDeleteFile(FlashDevice* device, int32_t reorder) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        // Any non-zero reorder value counts as true, so 2 or -1 acts like 1.
        return kesta::link::is_live_device(device) && media::flush_delete(*device, reorder != 0) ? 1 : 0;
    });
}

KESTA_API uint16_t Y25_DeleteFileBlock(FlashDevice* device, uint16_t handle) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return kesta::link::is_live_device(device) && media::delete_file(*device, handle) ? 1 : 0;
    });
}

// Takes a position among the files, not a handle; positions shift down after a deletion, so a
// caller removing several by index should start from the highest.
KESTA_API uint16_t Y25_DeleteFile(FlashDevice* device, uint16_t index) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!kesta::link::is_live_device(device)) return 0;
        const std::uint16_t handle = media::handle_by_index(*device, index);
        return handle != 0 && media::delete_file(*device, handle) ? 1 : 0;
    });
}

// The name is resolved to an index and then to a handle, both against the same device, before the
// deletion starts.
KESTA_API int32_t Y25_DeleteFileFromName(FlashDevice* device, const char* path) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!kesta::link::is_live_device(device)) return 0;
        const std::int32_t index = media::index_of_name(*device, path);
        // A negative index means the name was not found; it has to be caught before the cast,
        // which would turn -1 into 65535.
        if (index < 0) return 0;
        const std::uint16_t handle = media::handle_by_index(*device, static_cast<std::uint16_t>(index));
        return handle != 0 && media::delete_file(*device, handle) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_DeleteAllFiles(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        return kesta::link::is_live_device(device) && media::delete_all_files(*device) ? 1 : 0;
    });
}

// Unlike the deletions, the rename's own result is passed on unchanged; 0 also covers a refused
// device or an index with no file.
KESTA_API int32_t Y25_Rename(FlashDevice* device, uint16_t index, const char* new_name) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!kesta::link::is_live_device(device)) return 0;
        const std::uint16_t handle = media::handle_by_index(*device, index);
        return handle != 0 ? media::rename_file(*device, handle, new_name) : 0;
    });
}

KESTA_API int32_t Y25_RenameOfName(FlashDevice* device, const char* old_path, const char* new_name) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!kesta::link::is_live_device(device)) return 0;
        // Goes straight from name to handle, without the index step that deletion by name uses.
        const std::uint16_t handle = media::handle_of_name(*device, old_path);
        return handle != 0 ? media::rename_file(*device, handle, new_name) : 0;
    });
}

// Files keep the order of their link blocks; only moving to the end is "done".
KESTA_API int32_t Y25_Repostion(FlashDevice* device, uint16_t, uint16_t position) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // Nothing is moved and the file index is ignored: with 5 files, position 5 gives 1 and
        // position 4 gives 0.
        return kesta::link::is_live_device(device) && position == media::count_files(*device) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_GetMusicRatingsAndRequests(FlashDevice* device, uint16_t index, MusicRatingsRecord* record) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // The record is passed on by reference, so null has to be refused here.
        if (!link::device_given(device) || record == nullptr) return 0;
        return media::read_ratings(*device, index, *record) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_SetMusicRatingsAndRequests(FlashDevice* device, uint16_t index, MusicRatingsRecord* record) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!link::device_given(device) || record == nullptr) return 0;
        return media::write_ratings(*device, index, *record) ? 1 : 0;
    });
}

// Gives the number of blocks listed before testing, including those that then pass, or 0 when the
// map may not be written or its write fails.
KESTA_API int32_t Y25_ScanAndCorrectBadBlocks(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // The test destroys what a block holds: not on a map read only in part.
        if (!link::device_given(device) || !media::map_may_be_written(*device)) return 0;
        // Sized for every map entry, so the list fits even if the whole map were bad.
        std::vector<std::uint16_t> bad(media::map_entries);
        // The list is complete before the first test, so marks set in the loop cannot change which
        // blocks are tested.
        const std::uint16_t count = media::list_bad_blocks(*device, 0, media::map_entries, bad.data());
        link::PlayerLink player(*device);
        for (std::size_t i = 0; i < count; ++i) {
            // A block that passes stays marked bad: one good test is no proof.
            if (player.is_bad_block(bad[i])) {
                media::set_map_mark(*device, bad[i], media::mark_bad);
            }
        }
        // One map write covers all the blocks tested, and it happens even when no mark was set.
        return media::write_map(*device) ? count : 0;
    });
}

KESTA_API int32_t Y25_RemappingFileOrder(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // The count is of link blocks considered, not moved, and is at most 256, so the cast to
        // signed cannot change it.
        return link::device_given(device) ? static_cast<int32_t>(media::pack_link_blocks(*device)) : 0;
    });
}

}  // extern "C"
