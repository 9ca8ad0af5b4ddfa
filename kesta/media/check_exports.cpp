/*
 * C entry points that check the media and recover leaked blocks, passing results to the caller
 * through a buffer or a callback. Their bodies run inside link::guarded and give -1 when
 * device_given turns the device down. The work is done in media::; these functions only convert
 * optionals, vectors and strings into C results.
 */
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "link/device_check.h"
#include "media/file_ownership.h"
#include "media/leak_repair.h"
#include "media/map_copies.h"
#include "media/media_check.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace kesta;

namespace {

// The result is the number found, not the number copied: with 10 blocks and a capacity of 4, four
// are written and 10 comes back, so the caller can tell that its buffer was too small. A null
// buffer just asks for the count.
int32_t give_blocks(const std::vector<std::uint16_t>& found, uint16_t* blocks, uint32_t capacity) {
    if (blocks != nullptr) std::copy_n(found.begin(), std::min<std::size_t>(capacity, found.size()), blocks);
    return static_cast<int32_t>(found.size());
}

}  // namespace

extern "C" {

KESTA_API int32_t kesta_ext_leaked_blocks(FlashDevice* device, uint16_t* blocks, uint32_t capacity) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!link::device_given(device)) return -1;
        // Running out of host memory must not look like a count of 0, which would mean that
        // nothing leaked.
        try {
            return give_blocks(media::leaked_blocks(*device), blocks, capacity);
        } catch (const std::bad_alloc&) {
            device->last_error = ERR_HOST_MEMORY;
            return -1;
        }
    });
}

KESTA_API int32_t kesta_ext_check_media(FlashDevice* device, KestaFaultSink sink, void* context) {
    return link::guarded(__func__, device, -1, [&]() -> int32_t {
        if (!link::device_given(device)) return -1;
        const std::optional<std::vector<std::string>> faults = media::check_media(*device);
        // No list means the check gave no result; an empty list is a finished check and gives 0.
        if (!faults) return -1;
        if (sink != nullptr) {
            // The text belongs to the local list, so a sink that wants to keep it must copy it
            // before returning.
            for (const std::string& fault : *faults) sink(context, fault.c_str());
        }
        return static_cast<int32_t>(faults->size());
    });
}

KESTA_API int32_t kesta_ext_free_leaked_blocks(FlashDevice* device, uint16_t* freed, uint32_t capacity) {
    return link::guarded(__func__, device, -1, [&]() -> int32_t {
        if (!link::device_given(device)) return -1;
        const std::optional<std::vector<std::uint16_t>> blocks = media::free_leaked_blocks(*device);
        return blocks ? give_blocks(*blocks, freed, capacity) : -1;
    });
}

KESTA_API int32_t kesta_ext_map_state(FlashDevice* device, char* text, uint32_t size) {
    return link::guarded(__func__, device, -1, [&]() -> int32_t {
        if (!link::device_given(device)) return -1;
        const media::MapState state = media::map_state(device);
        if (text != nullptr && size > 0) {
            const std::string line = media::describe_map_state(state);
            // One byte stays reserved for the terminator: a size of 8 keeps at most 7 characters.
            // The size test above keeps size - 1 from wrapping.
            const std::size_t kept = std::min<std::size_t>(line.size(), size - 1);
            std::memcpy(text, line.data(), kept);
            text[kept] = '\0';
        }
        return static_cast<int32_t>(state.health);
    });
}

}  // extern "C"
