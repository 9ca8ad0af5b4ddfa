#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "link/device_check.h"
#include "media/file_ownership.h"

#include <algorithm>
#include <new>

using namespace kesta;

extern "C" {

KESTA_API int32_t kesta_ext_leaked_blocks(FlashDevice* device, uint16_t* blocks, uint32_t capacity) try {
    if (!link::device_given(device)) return -1;
    try {
        const std::vector<std::uint16_t> leaked = media::leaked_blocks(*device);
        if (blocks != nullptr) std::copy_n(leaked.begin(), std::min<std::size_t>(capacity, leaked.size()), blocks);
        return static_cast<int32_t>(leaked.size());
    } catch (const std::bad_alloc&) {
        device->last_error = ERR_HOST_MEMORY;
        return -1;
    }
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

}  // extern "C"
