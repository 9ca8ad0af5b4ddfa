// The exports of a Y25/Y35 as an image file holds it (kesta backup, restore).
#include "kesta/kesta_ext.h"
#include "link/device_check.h"
#include "link/player_link.h"
#include "media/image_blocks.h"

#include <span>

using namespace kesta;

namespace {

// A buffer of exactly one whole block of the device.
bool whole_block(const FlashDevice& device, std::uint32_t size) {
    // The size must match exactly: the read and write spans are built from it and have to cover
    // one block.
    return size == link::block_pages(device) * link::page_bytes;
}

}  // namespace

extern "C" {

// Gives 1 when the layout was filled in, 0 when the device is refused or layout is null.
KESTA_API int32_t kesta_ext_image_layout_of(FlashDevice* device, KestaImageLayout* layout) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!link::device_given(device) || layout == nullptr) return 0;
        *layout = media::image_layout(*device);
        return 1;
    });
}

// Gives 0 on failure, 1 when the block's own bytes prove the read, and 2 when it was read but
// proves nothing, so the caller has to compare a second reading.
KESTA_API int32_t kesta_ext_read_image_block(FlashDevice* device, uint16_t block, uint8_t* out, uint32_t size) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!link::device_given(device)) return 0;
        // A wrong buffer sets the same error as a failed transfer; a refused device returns
        // earlier with no error set here.
        if (out == nullptr || !whole_block(*device, size)) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        const std::span<std::uint8_t> bytes(out, size);
        if (!link::PlayerLink(*device).read_block(block, bytes)) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        // The verdict depends on the memory map in the device, so that map must be loaded and
        // match the player.
        return media::block_vouched(*device, block, bytes) ? 1 : 2;
    });
}

// Writes the block number as given, without consulting or changing the memory map; the caller
// answers for which block is overwritten.
KESTA_API int32_t kesta_ext_write_image_block(FlashDevice* device, uint16_t block, const uint8_t* data,
                                              uint32_t size) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!link::device_given(device)) return 0;
        if (data == nullptr || !whole_block(*device, size)) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        if (!link::PlayerLink(*device).write_block(block, std::span(data, size))) {
            device->last_error = ERR_COMMUNICATION;
            return 0;
        }
        return 1;
    });
}

}  // extern "C"
