#pragma once
// The bus and clock every port access of the library goes through, chosen in
// one place: from KESTA_PORTS, or by default ppdev where the machine has
// parallel ports and the emulated player otherwise (see backend_choice.h).

#include <mutex>
#include <atomic>
#include "clock/clock.h"
#include "portio/port_bus.h"

#include <memory>
#include <string>

namespace kesta::port {

struct Backend {
    // The clock is declared first: a bus may hold on to it until it is gone.
    std::unique_ptr<platform::Clock> clock;
    std::unique_ptr<platform::PortBus> bus;
    std::string description;  // what runs, for a person to read
    std::string error;        // what fell short while choosing, if anything
};

// The current backend; chosen from the environment on first use, once even
// when several threads make their first call together.
Backend& backend();
inline platform::PortBus& bus() { return *backend().bus; }
inline platform::Clock& clock() { return *backend().clock; }

// Puts a backend in place (wrapping its bus in a trace when KESTA_TRACE is
// set) and forgets the port table, which is found again on next use.
void install(Backend backend);
// Drops the backend, so the next use chooses again (LibraryState::reset).
void forget_backend();

// Where the backend is kept: `backend` owns it, `current` is the lock-free
// way to it once it exists.
struct BackendSlot {
    std::mutex lock;
    std::unique_ptr<Backend> backend;
    std::atomic<Backend*> current{nullptr};
};
// The library's one record of it, kept in LibraryState (defined there).
BackendSlot& backend_slot();

}  // namespace kesta::port
