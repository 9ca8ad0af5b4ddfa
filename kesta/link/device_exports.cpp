#include "copy/cancel_word.h"
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "link/channel.h"
#include "link/flash_device.h"
#include "port/port_backend.h"
#include "port/port_claims.h"
#include "port/port_table.h"
#include "link/device_registry.h"

#include <cstdlib>
#include <cstring>

using namespace kesta;

extern "C" {

// A port another process holds is not talked to: its player is busy, and
// the detection's handshake would cut into that process's exchange. When no
// free port has a player but one was busy, the answer is ERR_PORT_IN_USE
// (kesta_ext_port_in_use_reason says which and who), not "no player".
KESTA_API int16_t Y25_Detect(void) try {
    const std::int16_t ports = port::number_of_ports();
    if (ports == 0) return ERR_PORT_NOT_FOUND;
    bool busy = false;
    for (std::int16_t index = 1; index <= ports; ++index) {
        const std::uint16_t base = port::base_of_port(index);
        const port::PortUse use(base);
        if (!use.granted()) {
            busy = true;
            continue;
        }
        if (!port::port_exists(port::bus(), base)) continue;
        link::Channel channel = link::channel_for(base);
        if (channel.detect()) return index;
    }
    if (!busy) return 0;
    errors::set_y25_library_error(ERR_PORT_IN_USE);
    return ERR_PORT_IN_USE;
} catch (...) {
    return static_cast<int16_t>(errors::stopped_by_exception(__func__, errors::Store::y25_library));
}

KESTA_API FlashDevice* Y25_Open(int32_t port_index, int32_t model) try {
    if (model != link::model_y25 && model != link::model_y35) {
        errors::set_y25_library_error(ERR_UNSUPPORTED_MEDIA);
        return nullptr;
    }
    if (port_index < 1 || port_index > port::number_of_ports()) return nullptr;
    const std::uint16_t base = port::base_of_port(port_index);
    // The device holds its port from here to Y25_Close.
    if (!port::claim_for_device(base)) {
        errors::set_y25_library_error(ERR_PORT_IN_USE);
        return nullptr;
    }
    if (!port::port_exists(port::bus(), base)) {
        port::release_for_device(base);
        return nullptr;
    }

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
        link::register_device(device);
    } catch (...) {
        std::free(device);
        throw;
    }
    return device;
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::y25_library);
    return nullptr;
}

KESTA_API int32_t Y25_Close(FlashDevice* device) try {
    // A handle closed twice, or never handed out, is refused, never freed.
    if (!link::unregister_device(device)) {
        errors::set_y25_library_error(ERR_BAD_HANDLE);
        return ERR_BAD_HANDLE;
    }
    port::release_for_device(static_cast<std::uint16_t>(device->port_base));
    std::free(device);
    return 1;
} catch (...) {
    // Never the device's store: the record may be gone.
    return errors::stopped_by_exception(__func__, errors::Store::y25_library);
}

KESTA_API uint16_t Y25_GetBasePort(FlashDevice* device) try {
    if (!link::is_live_device(device)) {
        errors::set_y25_library_error(ERR_BAD_HANDLE);
        return 0;
    }
    return static_cast<std::uint16_t>(device->port_base);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API void Y25_Break(FlashDevice*, int32_t error) try {
    copy::request_stop(error);
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::y25_library);
}

// Kept for hosts that call it; the break is cleared only when a copy starts.
KESTA_API void Y25_ClearBreak(void) {}

}  // extern "C"
