#include "link/break_request.h"

#include <atomic>

namespace kesta::link {
namespace {
std::atomic<std::int32_t> break_value{0};
}

void request_break(std::int32_t error) {
    break_value.store(static_cast<std::int16_t>(error), std::memory_order_relaxed);
}

std::int32_t pending_break() { return break_value.load(std::memory_order_relaxed); }

void clear_pending_break() { break_value.store(0, std::memory_order_relaxed); }

}  // namespace kesta::link
