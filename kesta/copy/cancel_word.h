#pragma once
// The one cancel word of every copy. Cancel and Skip of either family's
// progress dialog and Y25_Break set it from their thread; the copy's worker
// tests it between blocks. Library-wide, because Y25_Break names no copy: it
// stops whichever copy runs.

#include <atomic>
#include <cstdint>

namespace kesta::copy {

// Kept in the library's state (library_state.h).
struct CancelWord {
    std::atomic<std::int32_t> value{0};

    void clear() { value.store(0, std::memory_order_relaxed); }
};

void request_stop(std::int32_t code);  // kept as a signed 16-bit value
std::int32_t stop_requested();         // 0 while no stop is asked for
void clear_stop();                     // when a copy or a batch's next file starts

// ERR_FILE_SKIPPED or ERR_USER_BREAK: the user stopped the file.
bool stopped_by_user(std::int32_t code);

// The library's one record of it, kept in LibraryState (defined there).
CancelWord& cancel_word();

}  // namespace kesta::copy
