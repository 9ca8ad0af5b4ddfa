/*
 * C entry points for finding files and asking about them, by handle, by index or by path. They
 * check the device, then call the lookup and table functions in media::, all inside link::guarded.
 * Index lookups first turn the index into a handle, and the handle then leads to the file's
 * description or type. Functions that give a handle, count or type use 0 for nothing, while those
 * that give an index use -1.
 */
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "link/device_check.h"
#include "media/file_lookup.h"
#include "media/file_table.h"

using namespace kesta;
using link::device_given;

extern "C" {

KESTA_API uint16_t Y25_GetFileCounts(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return device_given(device) ? media::count_files(*device) : 0;
    });
}

KESTA_API uint16_t Y25_FindFirst(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return device_given(device) ? media::find_first(*device) : 0;
    });
}

KESTA_API uint16_t Y25_FindNext(FlashDevice* device, uint16_t handle) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return device_given(device) ? media::find_next(*device, handle) : 0;
    });
}

KESTA_API int32_t Y25_GetHandleIndex(FlashDevice* device, uint16_t handle) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // A rejected device gives -1 because 0 is a valid index, that of the first file.
        return device_given(device) ? media::index_of_handle(*device, handle) : -1;
    });
}

KESTA_API uint16_t Y25_GetFileInfoFromHandle(FlashDevice* device, uint16_t handle, FileInfo* info) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        // info is tested before it is dereferenced for describe_file, which takes a reference.
        if (!device_given(device) || info == nullptr) return 0;
        return media::describe_file(*device, handle, *info);
    });
}

KESTA_API uint16_t Y25_GetFileInfo(FlashDevice* device, uint16_t index, FileInfo* info) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        // Indexes run from 0 to the count less one. With 3 files, index 4 is turned down here,
        // while 3 passes and ends with handle 0 below.
        if (!device_given(device) || info == nullptr) return 0;
        // An index equal to the count names no file; the walk below then finds none.
        if (index > media::count_files(*device)) return 0;
        const std::uint16_t handle = media::handle_by_index(*device, index);
        // Handle 0 stops here, so info is not filled for an index that names no file.
        return handle == 0 ? 0 : media::describe_file(*device, handle, *info);
    });
}

KESTA_API uint16_t Y25_GetFileTypeInBlock(FlashDevice* device, uint16_t handle) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return device_given(device) ? media::file_type_of(*device, handle) : 0;
    });
}

KESTA_API uint16_t Y25_GetFileType(FlashDevice* device, uint16_t index) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!device_given(device)) return 0;
        const std::uint16_t handle = media::handle_by_index(*device, index);
        // Unlike Y25_GetFileInfo, this passes on whatever handle the index gave, 0 included, so
        // the answer for an index without a file is the one file_type_of gives for handle 0.
        return media::file_type_of(*device, handle);
    });
}

KESTA_API uint16_t Y25_GetFileHandleFromName(FlashDevice* device, const char* path) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return device_given(device) ? media::handle_of_name(*device, path) : 0;
    });
}

KESTA_API int32_t Y25_GetIndexFromFileName(FlashDevice* device, const char* path) {
    return link::guarded(__func__, device, -1, [&]() -> int32_t {
        return device_given(device) ? media::index_of_name(*device, path) : -1;
    });
}

}  // extern "C"
