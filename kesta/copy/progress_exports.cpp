/*
 * Registers the host's callback for copies whose report is made later; a null callback drops its
 * context too and turns reporting off.
 */
#include "copy/progress_report.h"
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"

using namespace kesta;

extern "C" {

KESTA_API void kesta_ext_set_progress_callback(KestaProgressCallback callback, void* context) {
    errors::guarded(__func__, errors::Store::none, [&]() {
        copy::set_progress_listener({callback, callback != nullptr ? context : nullptr});
    });
}

}  // extern "C"
