// The exports of the older player as an image file holds it (kesta backup, restore).
#include "kesta/kesta_ext.h"
#include "legacy/directory_io.h"
#include "legacy/image_blocks.h"
#include "legacy/legacy_export.h"

#include <cstring>
#include <memory>
#include <span>

using namespace kesta;
using namespace kesta::legacy;

namespace {

// Block 0 as given by the caller, copied out of a byte buffer of any alignment.
std::unique_ptr<LegacyDirectory> directory_from(const std::uint8_t* bytes) {
    auto directory = std::make_unique<LegacyDirectory>();
    std::memcpy(directory.get(), bytes, block_size);
    return directory;
}

}  // namespace

extern "C" {

// Returns 1 with the layout filled, or 0 with it left untouched, since the assignment comes after
// the last step that can fail.
KESTA_API int32_t kesta_ext_legacy_image_layout_of(LegacyDevice* device, KestaImageLayout* layout) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        if (layout == nullptr) return 0;
        const std::uint32_t status = link.status();
        if (status == 0) return 0;
        auto directory = std::make_unique<LegacyDirectory>();
        if (!read_stored_directory(link, *directory)) return 0;
        // A player without a directory still gets a layout with its banks; its block states mean
        // nothing then and are not consulted.
        const bool stored = directory->file_count != no_directory;
        *layout = station_image_layout(status, stored ? directory.get() : nullptr);
        return 1;
    });
}

// Returns 0 on failure, 1 for a block that proves itself and 2 for one the caller should read
// again and compare. The directory may be null for block 0 only, because any other trailer depends
// on the chains.
KESTA_API int32_t kesta_ext_legacy_read_image_block(LegacyDevice* device, const uint8_t* directory, uint16_t block,
                                                    uint8_t* out, uint32_t size) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        if (out == nullptr || size != image_block_bytes || (directory == nullptr && block != 0)) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        // The station fills just the first 32768 bytes of out; the trailer made below takes the
        // last 12.
        const std::span<std::uint8_t, block_size> data(out, block_size);
        if (!link.read_block(block, data)) return 0;
        // Without a directory this is block 0, whose trailer names itself whatever the directory
        // says, so the bytes just read will do.
        const Trailer trailer = directory != nullptr ? trailer_of(*directory_from(directory), block)
                                                     : trailer_of(*directory_from(out), block);
        std::memcpy(out + block_size, trailer.data(), trailer.size());
        return block_vouched(block, data) ? 1 : 2;
    });
}

// Writes one image block with the neighbours its trailer names. The trailer is decoded before any
// traffic, so a malformed one leaves the player as it was.
KESTA_API int32_t kesta_ext_legacy_write_image_block(LegacyDevice* device, uint16_t block, const uint8_t* data,
                                                     uint32_t size) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        if (data == nullptr || size != image_block_bytes) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        const std::optional<Neighbours> neighbours =
            neighbours_of(std::span<const std::uint8_t, trailer_bytes>(data + block_size, trailer_bytes));
        if (!neighbours) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        const std::span<const std::uint8_t, block_size> bytes(data, block_size);
        if (!link.write_block(block, bytes, neighbours->previous, neighbours->next)) return 0;
        // Block 0 counts as written only once the commit is acknowledged as well; other blocks
        // need no commit here. The || binds before the conditional, so a failed commit gives 0.
        return block != 0 || link.commit_directory() ? 1 : 0;
    });
}

}  // extern "C"
