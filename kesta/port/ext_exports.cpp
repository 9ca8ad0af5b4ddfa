#include "kesta/kesta_ext.h"
#include "port/backend_choice.h"
#include "port/host_bus.h"
#include "port/port_backend.h"

extern "C" {

KESTA_API int32_t kesta_ext_install_bus(const KestaBusOps* ops, void* context) {
    if (ops == nullptr || ops->read8 == nullptr || ops->write8 == nullptr) return 0;
    kesta::port::install(kesta::port::make_host_backend(*ops, context));
    return 1;
}

KESTA_API int32_t kesta_ext_use_backend(const char* description) {
    if (description == nullptr) return 0;
    kesta::port::install(kesta::port::choose_backend(description));
    return kesta::port::backend().error.empty() ? 1 : 0;
}

KESTA_API const char* kesta_ext_backend_description(void) {
    return kesta::port::backend().description.c_str();
}

KESTA_API const char* kesta_ext_backend_error(void) { return kesta::port::backend().error.c_str(); }

}  // extern "C"
