/*
 * The C entry points for opening, closing, stopping and querying a player device. Opening claims
 * the port and registers the record as a live handle; closing undoes both. Exports that read or
 * write a device record first check that its handle is live, and those with work to do run inside
 * a guard that turns an exception into a failure value. Errors go to the device's own store while
 * it is live, otherwise to the library-wide one.
 */
#include "copy/cancel_word.h"
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "link/device_check.h"
#include "kesta/kesta.h"
#include "link/channel.h"
#include "link/flash_device.h"
#include "link/player_search.h"
#include "port/port_backend.h"
#include "port/port_claims.h"
#include "port/port_table.h"
#include "link/device_registry.h"

#include <cstdlib>
#include <cstring>

using namespace kesta;

extern "C" {

KESTA_API int16_t Y25_Detect(void) {
    return errors::guarded(__func__, errors::Store::y25_library, errors::the_error, [&]() -> int16_t {
        return link::find_player_port();
    });
}

KESTA_API FlashDevice* Y25_Open(int32_t port_index, int32_t model) {
    return errors::guarded(__func__, errors::Store::y25_library, nullptr, [&]() -> FlashDevice* {
        if (model != link::model_y25 && model != link::model_y35) {
            errors::set_y25_library_error(ERR_UNSUPPORTED_MEDIA);
            return nullptr;
        }
        // Port numbers start at 1, so 0 and negative values are refused before the base is looked
        // up.
        if (port_index < 1 || port_index > port::number_of_ports()) return nullptr;
        const std::uint16_t base = port::base_of_port(port_index);
        // The device holds its port from here to Y25_Close.
        if (!port::claim_for_device(base)) {
            errors::set_y25_library_error(ERR_PORT_IN_USE);
            return nullptr;
        }
        // Checked only once the claim is held, so every early return from here on has to release
        // the port again.
        if (!port::port_exists(port::bus(), base)) {
            port::release_for_device(base);
            return nullptr;
        }

        // Zeroed memory gives a new device a last error of 0. It comes from calloc, so it must go
        // back through std::free, not delete.
        auto* device = static_cast<FlashDevice*>(std::calloc(1, sizeof(FlashDevice)));
        if (device == nullptr) {
            port::release_for_device(base);
            errors::set_y25_library_error(ERR_HOST_MEMORY);
            return nullptr;
        }
        std::memcpy(device->marker, "KESTA", sizeof device->marker);
        device->port_base = base;
        device->model = static_cast<std::uint16_t>(model);
        try {
            // From here on the handle passes the live check, so the record's fields are filled in
            // before this call.
            link::register_device(device);
        } catch (...) {
            std::free(device);
            throw;
        }
        return device;
    });
}

KESTA_API int32_t Y25_Close(FlashDevice* device) {
    // Never the device's store: the record may be gone.
    return errors::guarded(__func__, errors::Store::y25_library, errors::the_error, [&]() -> int32_t {
        // A handle closed twice, or never handed out, is refused, never freed.
        if (!link::unregister_device(device)) {
            errors::set_y25_library_error(ERR_BAD_HANDLE);
            return ERR_BAD_HANDLE;
        }
        // The base is read from the record, so this has to come before the free.
        port::release_for_device(static_cast<std::uint16_t>(device->port_base));
        std::free(device);
        return 1;
    });
}

KESTA_API uint16_t Y25_GetBasePort(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        // The record is not read until the handle is known to be live; a closed one would point at
        // freed memory.
        if (!link::is_live_device(device)) {
            errors::set_y25_library_error(ERR_BAD_HANDLE);
            return 0;
        }
        return static_cast<std::uint16_t>(device->port_base);
    });
}

// The device argument is ignored: the stop request is library-wide, so a call with one handle also
// stops a copy running on another.
KESTA_API void Y25_Break(FlashDevice*, int32_t error) {
    errors::guarded(__func__, errors::Store::y25_library, [&]() {
        copy::request_stop(error);
    });
}

// Kept for hosts that call it; the break is cleared only when a copy starts.
KESTA_API void Y25_ClearBreak(void) {}

// The device's own last-error store, or the library-wide Y25 store for a
// null device.
KESTA_API int32_t Y25_SetLastError(FlashDevice* device, int32_t error) {
    // Gives back the stored value on success, so a result of ERR_BAD_HANDLE can also mean that the
    // caller stored that very code.
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (device == nullptr) {
            errors::set_y25_library_error(error);
        } else if (link::is_live_device(device)) {
            device->last_error = error;
        } else {
            // A handle the library does not know is neither written nor read.
            errors::set_y25_library_error(ERR_BAD_HANDLE);
            return ERR_BAD_HANDLE;
        }
        return error;
    });
}

// Reading does not clear the device's error, so repeated calls give the same value until something
// else writes it. An unknown handle changes the library-wide store, which a call with null then
// reads.
KESTA_API int32_t Y25_GetLastError(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (device == nullptr) return errors::y25_library_error();
        if (link::is_live_device(device)) return device->last_error;
        errors::set_y25_library_error(ERR_BAD_HANDLE);
        return ERR_BAD_HANDLE;
    });
}

}  // extern "C"
