#include "copy/progress_report.h"
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"

using namespace kesta;

extern "C" {

KESTA_API void kesta_ext_set_progress_callback(KestaProgressCallback callback, void* context) try {
    copy::set_progress_listener({callback, callback != nullptr ? context : nullptr});
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
}

}  // extern "C"
