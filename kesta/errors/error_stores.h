#pragma once
// The library-wide last-error stores. Device records carry a store of their
// own. None is locked: each holds whatever was written last by any thread.

#include <array>
#include <atomic>
#include <cstdint>

namespace kesta::errors {

// Kept in the library's state (library_state.h).
struct ErrorStores {
    std::atomic<std::int16_t> y25_library{0};
    std::atomic<std::int32_t> shared{0};

    void reset() {
        y25_library.store(0, std::memory_order_relaxed);
        shared.store(0, std::memory_order_relaxed);
    }
};

void set_y25_library_error(std::int32_t error);  // kept as a signed 16-bit value
std::int32_t y25_library_error();

void set_shared_error(std::int32_t error);
std::int32_t take_shared_error();  // reads and clears

// The library's one record of it, kept in LibraryState (defined there).
ErrorStores& stores();
// kesGetErrorString's buffer.
std::array<char, 256>& error_text_buffer();

}  // namespace kesta::errors
