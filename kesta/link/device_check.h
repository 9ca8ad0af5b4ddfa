#pragma once

#include "errors/error_stores.h"
#include "link/device_registry.h"
#include "link/flash_device.h"

namespace kesta::link {

// Exports that take a device handle refuse a null one, and one Y25_Open did
// not hand out or Y25_Close took back: the library-wide Y25 store then says why.
inline bool device_given(const FlashDevice* device) {
    if (is_live_device(device)) return true;
    errors::set_y25_library_error(ERR_BAD_HANDLE);
    return false;
}

}  // namespace kesta::link
