#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "port/backend_choice.h"
#include "port/host_bus.h"
#include "port/port_backend.h"
#include "port/port_claims.h"

namespace errors = kesta::errors;

extern "C" {

KESTA_API int32_t kesta_ext_install_bus(const KestaBusOps* ops, void* context) try {
    if (ops == nullptr || ops->read8 == nullptr || ops->write8 == nullptr) return 0;
    kesta::port::install(kesta::port::make_host_backend(*ops, context));
    return 1;
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return 0;
}

KESTA_API int32_t kesta_ext_use_backend(const char* description) try {
    if (description == nullptr) return 0;
    kesta::port::install(kesta::port::choose_backend(description));
    return kesta::port::backend().error.empty() ? 1 : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return 0;
}

KESTA_API const char* kesta_ext_backend_description(void) try {
    return kesta::port::backend().description.c_str();
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return "";
}

KESTA_API const char* kesta_ext_backend_error(void) try {
    return kesta::port::backend().error.c_str();
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return "";
}

KESTA_API const char* kesta_ext_port_in_use_reason(void) try {
    thread_local std::string reason;
    reason = kesta::port::last_refusal();
    return reason.c_str();
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return "";
}

KESTA_API const char* kesta_ext_backend_help(void) try {
    static const std::string help = kesta::port::backend_help();
    return help.c_str();
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return "";
}

}  // extern "C"
