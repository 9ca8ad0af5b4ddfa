#pragma once

#include "errors/error_stores.h"
#include "link/flash_device.h"

namespace kesta::link {

// Exports that take a device handle refuse a null one: the library-wide Y25
// store then says why.
inline bool device_given(const FlashDevice* device) {
    if (device != nullptr) return true;
    errors::set_y25_library_error(ERR_BAD_HANDLE);
    return false;
}

}  // namespace kesta::link
