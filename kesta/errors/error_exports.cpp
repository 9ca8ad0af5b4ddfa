#include "errors/error_stores.h"
#include "errors/error_text.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "library_state.h"
#include "link/flash_device.h"
#include "link/device_registry.h"

#include <algorithm>

namespace errors = kesta::errors;

extern "C" {

KESTA_API const char* kesGetErrorString(int32_t error) try {
    const std::string_view text = kesta::errors::error_text(error, kesta::errors::user_language());
    std::array<char, 256>& buffer = kesta::library().error_text;
    const std::size_t length = std::min(text.size(), buffer.size() - 1);
    std::copy_n(text.data(), length, buffer.data());
    buffer[length] = '\0';
    return buffer.data();
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::shared);
    return "";
}

KESTA_API void kesSetLastError(int32_t error) try {
    kesta::errors::set_shared_error(error);
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::shared);
}

KESTA_API void kesClearLastError(void) try {
    kesta::errors::set_shared_error(ERR_NONE);
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::shared);
}

KESTA_API int32_t kesGetLastError(void) try {
    return kesta::errors::take_shared_error();
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::shared);
    return 0;
}

KESTA_API int32_t Y25_SetLastError(FlashDevice* device, int32_t error) try {
    if (device == nullptr) {
        kesta::errors::set_y25_library_error(error);
    } else if (kesta::link::is_live_device(device)) {
        device->last_error = error;
    } else {
        // A handle the library does not know is neither written nor read.
        kesta::errors::set_y25_library_error(ERR_BAD_HANDLE);
        return ERR_BAD_HANDLE;
    }
    return error;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_GetLastError(FlashDevice* device) try {
    if (device == nullptr) return kesta::errors::y25_library_error();
    if (kesta::link::is_live_device(device)) return device->last_error;
    kesta::errors::set_y25_library_error(ERR_BAD_HANDLE);
    return ERR_BAD_HANDLE;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

}  // extern "C"
