#pragma once
// The lookups several exports share: a file's description from its header,
// its type, and the file a name from the PC stands for. Exports call these,
// never one another.

#include "kesta/kesta.h"
#include "link/flash_device.h"

#include <cstdint>

namespace kesta::media {

// Fills `info` from the file's header; its type, or 0 when the handle names
// no readable file (`info` is left as it was then).
std::uint16_t describe_file(FlashDevice& device, std::uint16_t handle, FileInfo& info);
// The type the header's type text names; 0 with ERR_BAD_HANDLE in the
// device's store when no file header is there, 0 with
// ERR_UNSUPPORTED_FILE_TYPE for a text of no known type.
std::uint16_t file_type_of(FlashDevice& device, std::uint16_t handle);
// The file whose name is the last part of `path`, letter case aside: its
// handle (0 for none) or its index (-1 for none).
std::uint16_t handle_of_name(FlashDevice& device, const char* path);
std::int32_t index_of_name(FlashDevice& device, const char* path);
// Deletes the file and writes the map (the tables reordered).
bool delete_file(FlashDevice& device, std::uint16_t handle);

}  // namespace kesta::media
