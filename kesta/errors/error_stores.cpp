/*
 * Reads and writes the library-wide error stores with relaxed atomics, which order no other memory
 * between threads.
 */
#include "errors/error_stores.h"


namespace kesta::errors {
namespace {
}  // namespace

void set_y25_library_error(std::int32_t error) {
    stores().y25_library.store(static_cast<std::int16_t>(error), std::memory_order_relaxed);
}
std::int32_t y25_library_error() { return stores().y25_library.load(std::memory_order_relaxed); }

void set_shared_error(std::int32_t error) { stores().shared.store(error, std::memory_order_relaxed); }
// A single exchange, so no error stored between reading and clearing is wiped unseen.
std::int32_t take_shared_error() { return stores().shared.exchange(0, std::memory_order_relaxed); }

}  // namespace kesta::errors
