/*
 * Answers questions about a file from its header and finds files by name by walking the handles
 * from find_first through find_next until 0. Nothing is kept here between calls, so each name
 * search starts over at the first file and stops at the first match.
 */
#include "media/file_lookup.h"

#include "audio/file_paths.h"
#include "media/file_deletion.h"
#include "media/file_header.h"
#include "media/file_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace kesta::media {
namespace {

// The lengths are compared first because std::equal is given no end for the second name. The casts
// keep bytes above 0x7F from reaching tolower as negative values.
bool same_name(std::string_view a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::uint16_t describe_file(FlashDevice& device, std::uint16_t handle, FileInfo& info) {
    FileHeader header;
    const std::uint16_t type = read_file_header(device, handle, header);
    if (type == 0) return 0;
    info.record_size = sizeof(FileInfo);
    // Copies as many bytes as info.name holds, so that field must not be longer than the header's
    // 260.
    std::memcpy(info.name, header.name, sizeof info.name);
    info.file_size = header.file_length;
    info.file_type = type;
    info.time_stamp = 0;
    info.reserved = 0;
    info.time_stamp_2 = 0;
    return type;
}

std::uint16_t file_type_of(FlashDevice& device, std::uint16_t handle) {
    // Handle 0 gives 0 without setting last_error here.
    if (handle == 0) return 0;
    FileHeader header;
    if (read_file_header(device, handle, header) == 0) {
        device.last_error = ERR_BAD_HANDLE;
        return 0;
    }
    const std::optional<FileType> type = type_of_text(header.type_text);
    if (!type) device.last_error = ERR_UNSUPPORTED_FILE_TYPE;
    return type ? static_cast<std::uint16_t>(*type) : std::uint16_t{0};
}

std::uint16_t handle_of_name(FlashDevice& device, const char* path) {
    if (path == nullptr) return 0;
    const std::string_view wanted = audio::file_name_of(path);
    for (std::uint16_t handle = find_first(device); handle != 0; handle = find_next(device, handle)) {
        FileInfo info;
        if (describe_file(device, handle, info) != 0 && same_name(wanted, info.name)) return handle;
    }
    return 0;
}

std::int32_t index_of_name(FlashDevice& device, const char* path) {
    if (path == nullptr) return -1;
    const std::string_view wanted = audio::file_name_of(path);
    std::int32_t index = 0;
    // The index also counts files whose header can't be read: with the second of three unreadable,
    // a match on the third gives 2.
    for (std::uint16_t handle = find_first(device); handle != 0; handle = find_next(device, handle), ++index) {
        FileHeader header;
        if (read_file_header(device, handle, header) != 0 && same_name(wanted, header.name)) return index;
    }
    return -1;
}

bool delete_file(FlashDevice& device, std::uint16_t handle) {
    // The flush runs only when query_delete succeeds.
    return query_delete(device, handle) && flush_delete(device, true);
}

}  // namespace kesta::media
