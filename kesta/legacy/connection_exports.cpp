// The exports of the older player's connection: open, re-open, close, the
// handshake and status calls and the device figures.
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "legacy/connection.h"
#include "legacy/directory_io.h"
#include "legacy/held_directory.h"
#include "legacy/legacy_state.h"
#include "legacy/legacy_export.h"
#include "legacy/station_link.h"
#include "link/channel.h"
#include "link/device_registry.h"
#include "link/player_search.h"
#include "port/port_backend.h"
#include "port/port_claims.h"
#include "port/port_table.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace kesta;
using namespace kesta::legacy;

namespace {

// "LPTd" in any case, with 1 <= d <= the ports found; what follows d is not looked at.
int port_of_name(const char* name) {
    if (name == nullptr) return 0;
    for (int i = 0; i < 3; ++i) {
        // The test for the terminator comes first, so a name shorter than three characters is
        // never read past its end.
        if (name[i] == '\0' || std::toupper(static_cast<unsigned char>(name[i])) != "LPT"[i]) return 0;
    }
    if (name[3] < '1' || name[3] > '9') return 0;
    const int digit = name[3] - '0';
    // With two ports found, "lpt2:" gives 2, "LPT3" gives 0, and "LPT12" gives 1 because only the
    // first digit counts.
    return digit <= port::number_of_ports() ? digit : 0;
}

// Gives back the port the device held (found by its index: a host may have
// moved port_base with kesSetPortBase) and the record.
void forget(LegacyDevice* device) {
    // The port goes first, since its index is read from the record, and the handle is removed
    // before the memory is freed. The caller's pointer is dead afterwards, so anything still
    // wanted from the record must be copied out before this call.
    port::release_for_device(port::base_of_port(device->port_index));
    link::handles().remove(device);
    forget_held_directory();
    std::free(device);
}

// Takes the port's base and type again and reads the status and the
// directory through a link on that base.
bool reopen(LegacyDevice& device) {
    const std::uint16_t base = port::base_of_port(device.port_index);
    if (base == 0) {
        set_error_word(ERR_PORT_NOT_FOUND);
        return false;
    }
    // The base is set before the link is made, and this also replaces a base the host set through
    // kesSetPortBase.
    device.port_base = base;
    device.port_assigned = 1;
    device.port_type = port::port_type;
    StationLink link(device);
    const std::uint32_t word = link.status();
    if (word == 0) {
        set_error_word(ERR_PLAYER_NOT_FOUND);
        return false;
    }
    // The word splits into two halves: 0x01020003 gives version 0x0102 and bank mask 0x0003.
    device.version = static_cast<std::uint16_t>(word >> 16);
    device.bank_mask = static_cast<std::uint16_t>(word);
    device.status_read = 1;
    if (!load_directory(link)) return false;
    set_error_word(ERR_NONE);
    return true;
}

LegacyDevice* open_in_port(int32_t port_index) {
    // The range is checked before the index is used on the open table. This refusal leaves the
    // error word as it was.
    if (port_index < 1 || port_index > max_port_index) return nullptr;
    if (records().open_table[port_index] != nullptr) {
        set_error_word(ERR_PORT_IN_USE);
        return nullptr;
    }
    // Zeroed memory, so every field not set below starts at 0, last_error included.
    auto* device = static_cast<LegacyDevice*>(std::calloc(1, sizeof(LegacyDevice)));
    if (device == nullptr) {
        set_error_word(ERR_HOST_MEMORY);
        return nullptr;
    }
    if (port_index > port::number_of_ports()) {
        std::free(device);
        set_error_word(ERR_PORT_NOT_FOUND);
        return nullptr;
    }
    std::memcpy(device->signature, device_signature, sizeof device_signature);
    device->port_index = static_cast<std::uint16_t>(port_index);
    device->port_base = port::base_of_port(port_index);
    // The device holds its port from here to kesCloseDevice.
    if (!port::claim_for_device(device->port_base)) {
        std::free(device);
        set_error_word(ERR_PORT_IN_USE);
        return nullptr;
    }
    device->port_assigned = 1;
    device->port_type = port::port_type;
    // Registering the handle can throw. The claim and the record are given back here, or the port
    // would stay taken with no device to close.
    try {
        link::handles().add(device);
    } catch (...) {
        // The release reads port_base from the record, so it must come before the free.
        port::release_for_device(device->port_base);
        std::free(device);
        set_error_word(ERR_HOST_MEMORY);
        return nullptr;
    }
    if (reopen(*device)) return device;
    // Both reasons are copied out now: forget frees the record, and the error word is then
    // replaced by the general ERR_PORT_NOT_FOUND. kesta_ext_legacy_failed_open hands them to the
    // host.
    records().failed_open_device_error = device->last_error;
    records().failed_open_reason = records().error_word;
    forget(device);
    set_error_word(ERR_PORT_NOT_FOUND);
    return nullptr;
}

}  // namespace

extern "C" {

KESTA_API LegacyDevice* kesOpenDevice(const char* port_name) {
    return errors::guarded(__func__, errors::Store::shared, nullptr, [&]() -> LegacyDevice* {
        const int index = port_of_name(port_name);
        if (index == 0) return nullptr;
        LegacyDevice* device = open_in_port(index);
        // Entered only once the open has fully succeeded, so a failed open leaves the place empty
        // and the name can be tried again.
        if (device != nullptr) records().open_table[index] = device;
        return device;
    });
}

KESTA_API LegacyDevice* kesOpenDeviceInPort(int32_t port_index) {
    return errors::guarded(__func__, errors::Store::shared, nullptr, [&]() -> LegacyDevice* {
        return open_in_port(port_index);
    });
}

KESTA_API int32_t kesReOpenDevice(LegacyDevice* device) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        // The handle is checked first, because reopen writes to the record at once. A failed
        // re-open returns 0 but keeps the device and its claim on the port.
        return handle_ok(device) && reopen(*device) ? 1 : 0;
    });
}

KESTA_API int32_t kesCloseDevice(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink&) -> int32_t {
        // The bound protects the table index, and the comparison keeps a place that holds another
        // device from being cleared. Both need the record, so this comes before forget frees it.
        if (device->port_index <= max_port_index && records().open_table[device->port_index] == device) {
            records().open_table[device->port_index] = nullptr;
        }
        forget(device);
        return 0;
    });
}

KESTA_API uint32_t kesSetPortBase(LegacyDevice* device, uint32_t port_base) {
    return legacy_export(__func__, device, 0, [&](StationLink&) -> uint32_t {
        // Only the low 16 bits are kept, and they are what is returned: 0x10378 becomes 0x0378.
        // The port claim doesn't move with it, which is why forget goes by the index.
        device->port_base = static_cast<std::uint16_t>(port_base);
        return device->port_base;
    });
}

KESTA_API int32_t kesReady(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t { return link.ready() ? 1 : 0; });
}

KESTA_API int32_t kesReadyInPort(uint32_t port_base) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        return ready_in_port(static_cast<std::uint16_t>(port_base)) ? 1 : 0;
    });
}

KESTA_API int32_t kesReadyStation(uint32_t address) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        return station_shows(static_cast<std::uint16_t>(address)) ? 1 : 0;
    });
}

KESTA_API uint32_t kesGetStatus(LegacyDevice* device) {
    // This asks the station through the link and leaves the version and bank mask in the record
    // alone; they change in reopen.
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> uint32_t { return link.status(); });
}

KESTA_API uint32_t kesGetStatusInPort(uint32_t port_base) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> uint32_t {
        return status_in_port(static_cast<std::uint16_t>(port_base));
    });
}

KESTA_API uint32_t kesGetVersion(LegacyDevice* device) {
    // The figure comes from the record, as the last successful status read left it, without a new
    // exchange with the station.
    return legacy_export(__func__, device, 0, [&](StationLink&) -> uint32_t { return device->version; });
}
KESTA_API uint32_t kesGetTotal(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink&) -> uint32_t { return device->total_bytes; });
}
KESTA_API uint32_t kesGetFree(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink&) -> uint32_t { return device->free_bytes; });
}

KESTA_API int32_t kesDetect(void) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        return link::find_player_port();
    });
}

KESTA_API int32_t kesDetectInPort(uint32_t port_base) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        return link::channel_for(static_cast<std::uint16_t>(port_base)).detect() ? 32 : 0;
    });
}

KESTA_API void kesLinkCheck(void) {}

KESTA_API int32_t kesta_ext_legacy_device_error(const LegacyDevice* device) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        // Liveness is tested before the record is read, since the host may pass a device already
        // closed. ERR_BAD_HANDLE is then the returned value itself, not an entry in an error
        // store.
        return is_live(device) ? std::int32_t{device->last_error} : std::int32_t{ERR_BAD_HANDLE};
    });
}

KESTA_API int32_t kesta_ext_legacy_error_word(void) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        return records().error_word;
    });
}

KESTA_API void kesta_ext_legacy_failed_open(int32_t* device_error, int32_t* reason) {
    errors::guarded(__func__, errors::Store::shared, [&]() {
        // Either pointer may be null when the host wants just one figure. The pair is set when an
        // open fails in reopen; earlier refusals, such as a port in use, leave it unchanged.
        if (device_error != nullptr) *device_error = records().failed_open_device_error;
        if (reason != nullptr) *reason = records().failed_open_reason;
    });
}

}  // extern "C"
