#include "errors/error_stores.h"
#include "errors/error_text.h"
#include "kesta/kesta.h"
#include "link/flash_device.h"

#include <algorithm>

namespace {
char text_buffer[256];
}

extern "C" {

KESTA_API const char* kesGetErrorString(int32_t error) {
    const std::string_view text = kesta::errors::error_text(error, kesta::errors::user_language());
    const std::size_t length = std::min(text.size(), sizeof text_buffer - 1);
    std::copy_n(text.data(), length, text_buffer);
    text_buffer[length] = '\0';
    return text_buffer;
}

KESTA_API void kesSetLastError(int32_t error) { kesta::errors::set_shared_error(error); }

KESTA_API void kesClearLastError(void) { kesta::errors::set_shared_error(ERR_NONE); }

KESTA_API int32_t kesGetLastError(void) { return kesta::errors::take_shared_error(); }

KESTA_API int32_t Y25_SetLastError(FlashDevice* device, int32_t error) {
    if (device == nullptr) {
        kesta::errors::set_y25_library_error(error);
    } else {
        device->last_error = error;
    }
    return error;
}

KESTA_API int32_t Y25_GetLastError(FlashDevice* device) {
    return device == nullptr ? kesta::errors::y25_library_error() : device->last_error;
}

}  // extern "C"
