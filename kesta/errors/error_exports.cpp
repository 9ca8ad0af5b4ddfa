/*
 * Gives C hosts the error texts and the shared last error. Each body runs inside guarded(), which
 * keeps an exception from reaching the host and puts its error in the shared store. Reading the
 * last error also clears it, so a second read gives 0 unless something was stored in between.
 */
#include "errors/error_stores.h"
#include "errors/error_text.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"

#include <algorithm>

namespace errors = kesta::errors;

extern "C" {

KESTA_API const char* kesGetErrorString(int32_t error) {
    return errors::guarded(__func__, errors::Store::shared, "", [&]() -> const char* {
        const std::string_view text = kesta::errors::error_text(error, kesta::errors::user_language());
        std::array<char, 256>& buffer = kesta::errors::error_text_buffer();
        // Keeps one byte for the NUL: a 300-byte text is cut to 255.
        const std::size_t length = std::min(text.size(), buffer.size() - 1);
        std::copy_n(text.data(), length, buffer.data());
        buffer[length] = '\0';
        return buffer.data();
    });
}

KESTA_API void kesSetLastError(int32_t error) {
    errors::guarded(__func__, errors::Store::shared, [&]() {
        kesta::errors::set_shared_error(error);
    });
}

KESTA_API void kesClearLastError(void) {
    errors::guarded(__func__, errors::Store::shared, [&]() {
        kesta::errors::set_shared_error(ERR_NONE);
    });
}

KESTA_API int32_t kesGetLastError(void) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        return kesta::errors::take_shared_error();
    });
}

}  // extern "C"
