// Access to a port's registers for a program that drives them itself (the
// flash diagnostic program's "port-access driver"): granted by the backend
// that runs the ports, then register writes inside the granted span.
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "port/port_backend.h"

#include <new>

struct KestaPortAccess {
    uint16_t base;
    uint32_t span;
};

extern "C" {

KESTA_API KestaPortAccess* kesta_ext_request_port_access(uint16_t base, uint32_t span) try {
    if (base == 0 || span == 0 || uint32_t{base} + span > 0x10000) return nullptr;
    if (!kesta::port::bus().request_access(base, span)) return nullptr;
    return new KestaPortAccess{base, span};
} catch (...) {
    kesta::errors::stopped_by_exception(__func__, kesta::errors::Store::none);
    return nullptr;
}

KESTA_API int32_t kesta_ext_port_access_write(KestaPortAccess* access, uint32_t offset, uint8_t value) try {
    if (access == nullptr || offset >= access->span) return 0;
    kesta::port::bus().write8(static_cast<uint16_t>(access->base + offset), value);
    return 1;
} catch (...) {
    kesta::errors::stopped_by_exception(__func__, kesta::errors::Store::none);
    return 0;
}

KESTA_API void kesta_ext_release_port_access(KestaPortAccess* access) { delete access; }

}  // extern "C"
