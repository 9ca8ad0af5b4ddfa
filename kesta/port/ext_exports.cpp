/*
 * The C functions by which a host picks the port backend and asks about it. Either installing
 * function replaces the current backend, and the others report on whichever is installed. Texts
 * are returned as pointers into strings the library owns, so the host must not free them.
 */
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "port/backend_choice.h"
#include "port/host_bus.h"
#include "port/port_backend.h"
#include "port/port_claims.h"

namespace errors = kesta::errors;

extern "C" {

KESTA_API int32_t kesta_ext_install_bus(const KestaBusOps* ops, void* context) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // Checked here because make_host_backend relies on it; the table's other functions may be
        // null.
        if (ops == nullptr || ops->read8 == nullptr || ops->write8 == nullptr) return 0;
        kesta::port::install(kesta::port::make_host_backend(*ops, context));
        return 1;
    });
}

KESTA_API int32_t kesta_ext_use_backend(const char* description) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        if (description == nullptr) return 0;
        // Installed even when the description was refused: the result is then 0, and
        // kesta_ext_backend_error gives the reason.
        kesta::port::install(kesta::port::choose_backend(description));
        return kesta::port::backend().error.empty() ? 1 : 0;
    });
}

KESTA_API const char* kesta_ext_backend_description(void) {
    return errors::guarded(__func__, errors::Store::none, "", [&]() -> const char* {
        return kesta::port::backend().description.c_str();
    });
}

KESTA_API const char* kesta_ext_backend_error(void) {
    return errors::guarded(__func__, errors::Store::none, "", [&]() -> const char* {
        return kesta::port::backend().error.c_str();
    });
}

KESTA_API const char* kesta_ext_port_in_use_reason(void) {
    return errors::guarded(__func__, errors::Store::none, "", [&]() -> const char* {
        // The text is copied into a string that outlives this call; the next call overwrites it.
        std::string& reason = kesta::port::refusal_text();
        reason = kesta::port::last_refusal();
        return reason.c_str();
    });
}

KESTA_API const char* kesta_ext_backend_help(void) {
    return errors::guarded(__func__, errors::Store::none, "", [&]() -> const char* {
        static const std::string help = kesta::port::backend_help();
        return help.c_str();
    });
}

}  // extern "C"
