#include "audio/file_paths.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "link/device_check.h"
#include "media/file_header.h"
#include "media/file_table.h"
#include "link/device_registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

using namespace kesta;
using link::device_given;

namespace {

bool same_name(std::string_view a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

extern "C" {

KESTA_API uint16_t Y25_GetFileCounts(FlashDevice* device) try {
    return device_given(device) ? media::count_files(*device) : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_FindFirst(FlashDevice* device) try {
    return device_given(device) ? media::find_first(*device) : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_FindNext(FlashDevice* device, uint16_t handle) try {
    return device_given(device) ? media::find_next(*device, handle) : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_GetHandleIndex(FlashDevice* device, uint16_t handle) try {
    return device_given(device) ? media::index_of_handle(*device, handle) : -1;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetFileInfoFromHandle(FlashDevice* device, uint16_t handle, FileInfo* info) try {
    if (!device_given(device) || info == nullptr) return 0;
    media::FileHeader header;
    const std::uint16_t type = media::read_file_header(*device, handle, header);
    if (type == 0) return 0;
    info->record_size = sizeof(FileInfo);
    std::memcpy(info->name, header.name, sizeof info->name);
    info->file_size = header.file_length;
    info->file_type = type;
    info->time_stamp = 0;
    info->reserved = 0;
    info->time_stamp_2 = 0;
    return type;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetFileInfo(FlashDevice* device, uint16_t index, FileInfo* info) try {
    if (!device_given(device) || info == nullptr) return 0;
    // An index equal to the count names no file; the walk below then finds none.
    if (index > media::count_files(*device)) return 0;
    const std::uint16_t handle = media::handle_by_index(*device, index);
    return handle == 0 ? 0 : Y25_GetFileInfoFromHandle(device, handle, info);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetFileTypeInBlock(FlashDevice* device, uint16_t handle) try {
    if (!device_given(device) || handle == 0) return 0;
    media::FileHeader header;
    if (media::read_file_header(*device, handle, header) == 0) {
        device->last_error = ERR_BAD_HANDLE;
        return 0;
    }
    const std::optional<media::FileType> type = media::type_of_text(header.type_text);
    if (!type) device->last_error = ERR_UNSUPPORTED_FILE_TYPE;
    return type ? static_cast<std::uint16_t>(*type) : std::uint16_t{0};
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetFileType(FlashDevice* device, uint16_t index) try {
    if (!device_given(device)) return 0;
    const std::uint16_t handle = media::handle_by_index(*device, index);
    return handle == 0 ? 0 : Y25_GetFileTypeInBlock(device, handle);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetFileHandleFromName(FlashDevice* device, const char* path) try {
    if (!device_given(device) || path == nullptr) return 0;
    const std::string_view wanted = audio::file_name_of(path);
    for (std::uint16_t handle = media::find_first(*device); handle != 0; handle = media::find_next(*device, handle)) {
        FileInfo info;
        if (Y25_GetFileInfoFromHandle(device, handle, &info) != 0 && same_name(wanted, info.name)) return handle;
    }
    return 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_GetIndexFromFileName(FlashDevice* device, const char* path) try {
    if (!device_given(device) || path == nullptr) return -1;
    const std::string_view wanted = audio::file_name_of(path);
    std::int32_t index = 0;
    for (std::uint16_t handle = media::find_first(*device); handle != 0;
         handle = media::find_next(*device, handle), ++index) {
        media::FileHeader header;
        if (media::read_file_header(*device, handle, header) != 0 && same_name(wanted, header.name)) return index;
    }
    return -1;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return -1;
}

}  // extern "C"
