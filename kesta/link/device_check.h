#pragma once
// Handle checks and the export guard of the Y25/Y35 family's exports.

#include "errors/error_stores.h"
#include "errors/export_guard.h"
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

// Where a failure of an export on `device` is kept: the device's own store
// while it is live, else the library-wide Y25 store.
inline void keep_device_error(FlashDevice* device, std::int32_t error) {
    if (is_live_device(device)) {
        device->last_error = error;
    } else {
        errors::set_y25_library_error(error);
    }
}

// errors::guarded for an export whose failures go to the device's store.
template <class Failure, class Body>
auto guarded(const char* export_name, FlashDevice* device, Failure failure, Body&& body) noexcept {
    return errors::guarded_with(
        export_name, [device](std::int32_t error) { keep_device_error(device, error); }, failure, body);
}

// For exports that return nothing.
template <class Body>
void guarded(const char* export_name, FlashDevice* device, Body&& body) noexcept {
    errors::guarded_with(
        export_name, [device](std::int32_t error) { keep_device_error(device, error); }, 0, body);
}

// For a copy's worker thread: only inside a catch handler.
inline std::int32_t stopped_by_exception(const char* name, FlashDevice* device) noexcept {
    const std::int32_t error = errors::error_of_current_exception(name);
    try {
        keep_device_error(device, error);
    } catch (...) {
    }
    return error;
}

}  // namespace kesta::link
