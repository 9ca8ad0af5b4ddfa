#pragma once
// The pending break: set from a progress dialog's thread, tested by the copy
// worker between blocks. One for the whole library: it stops whichever copy runs.

#include <atomic>
#include <cstdint>

namespace kesta::link {

// Kept in the library's state (library_state.h).
struct BreakRequest {
    std::atomic<std::int32_t> value{0};

    void clear() { value.store(0, std::memory_order_relaxed); }
};

void request_break(std::int32_t error);  // kept as a signed 16-bit value
std::int32_t pending_break();
void clear_pending_break();  // when a copy starts

}  // namespace kesta::link
