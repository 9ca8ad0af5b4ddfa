#include "port/port_backend.h"

#include "debug/debug_sink.h"
#include "library_state.h"
#include "port/backend_choice.h"
#include "portio/tracing_bus.h"

#include <cstdlib>
#include <stdexcept>

namespace kesta::port {
namespace {

void add_trace(Backend& chosen) {
    const char* path = std::getenv("KESTA_TRACE");
    if (path == nullptr || *path == '\0') return;
    try {
        chosen.bus = std::make_unique<platform::TracingBus>(std::move(chosen.bus),
                                                            std::make_unique<platform::FileTraceSink>(path));
        chosen.description += " (traced to " + std::string(path) + ")";
    } catch (const std::runtime_error& e) {
        chosen.error += (chosen.error.empty() ? "" : "; ") + std::string(e.what());
    }
}

// Takes the chosen backend into the slot; the caller holds the slot's lock.
Backend& put_in_slot(LibraryState& state, Backend chosen) {
    add_trace(chosen);
    platform::debug_note("port backend: %s", chosen.description.c_str());
    if (!chosen.error.empty()) platform::debug_note("port backend problem: %s", chosen.error.c_str());
    auto made = std::make_unique<Backend>(std::move(chosen));
    state.current_backend.store(made.get(), std::memory_order_release);
    state.backend = std::move(made);
    return *state.backend;
}

}  // namespace

Backend& backend() {
    LibraryState& state = library();
    if (Backend* current = state.current_backend.load(std::memory_order_acquire)) return *current;
    const std::lock_guard hold(state.backend_lock);
    if (Backend* current = state.current_backend.load(std::memory_order_acquire)) return *current;
    return put_in_slot(state, choose_from_environment());
}

void install(Backend chosen) {
    LibraryState& state = library();
    {
        const std::lock_guard hold(state.backend_lock);
        put_in_slot(state, std::move(chosen));
    }
    state.port_table.reset();
    state.port_claims.reset();  // they went with the old bus
}

void forget_backend() {
    LibraryState& state = library();
    {
        const std::lock_guard hold(state.backend_lock);
        state.current_backend.store(nullptr, std::memory_order_release);
        state.backend.reset();
    }
    state.port_claims.reset();  // they went with the bus
}

}  // namespace kesta::port
