// Access to a port's registers for a program that drives them itself (the
// flash diagnostic program's "port-access driver"): granted by the backend
// that runs the ports, then register writes inside the granted span.
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "port/port_backend.h"
#include "port/port_claims.h"

#include <new>

// The access holds the port's claim while it lasts (none is taken when an
// open device of this process holds it already).
struct KestaPortAccess {
    uint16_t base;
    uint32_t span;
    kesta::port::PortUse use{base};
};

extern "C" {

KESTA_API KestaPortAccess* kesta_ext_request_port_access(uint16_t base, uint32_t span) {
    return kesta::errors::guarded(__func__, kesta::errors::Store::none, nullptr, [&]() -> KestaPortAccess* {
        if (base == 0 || span == 0 || uint32_t{base} + span > 0x10000) return nullptr;
        if (!kesta::port::bus().request_access(base, span)) return nullptr;
        auto* access = new KestaPortAccess{base, span};
        if (access->use.granted()) return access;
        delete access;
        kesta::errors::set_y25_library_error(ERR_PORT_IN_USE);
        return nullptr;
    });
}

KESTA_API int32_t kesta_ext_port_access_write(KestaPortAccess* access, uint32_t offset, uint8_t value) {
    return kesta::errors::guarded(__func__, kesta::errors::Store::none, 0, [&]() -> int32_t {
        if (access == nullptr || offset >= access->span) return 0;
        kesta::port::bus().write8(static_cast<uint16_t>(access->base + offset), value);
        return 1;
    });
}

KESTA_API void kesta_ext_release_port_access(KestaPortAccess* access) { delete access; }

}  // extern "C"
