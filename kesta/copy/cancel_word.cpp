/*
 * Passes a stop code between threads through one atomic word; relaxed order is enough because no
 * other data travels with it.
 */
#include "copy/cancel_word.h"

#include "kesta/kesta.h"

namespace kesta::copy {

void request_stop(std::int32_t code) {
    // The cast wraps codes beyond 16 bits: 65535 is kept as -1.
    cancel_word().value.store(static_cast<std::int16_t>(code), std::memory_order_relaxed);
}

std::int32_t stop_requested() { return cancel_word().value.load(std::memory_order_relaxed); }

void clear_stop() { cancel_word().clear(); }

bool stopped_by_user(std::int32_t code) { return code == ERR_FILE_SKIPPED || code == ERR_USER_BREAK; }

}  // namespace kesta::copy
