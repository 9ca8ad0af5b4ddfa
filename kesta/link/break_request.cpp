/*
 * Stores, polls and clears one relaxed atomic error code; narrowing to 16 bits makes 40000 read
 * back as -25536.
 */
#include "link/break_request.h"

#include "library_state.h"

namespace kesta::link {

void request_break(std::int32_t error) {
    library().break_request.value.store(static_cast<std::int16_t>(error), std::memory_order_relaxed);
}

std::int32_t pending_break() { return library().break_request.value.load(std::memory_order_relaxed); }

void clear_pending_break() { library().break_request.clear(); }

}  // namespace kesta::link
