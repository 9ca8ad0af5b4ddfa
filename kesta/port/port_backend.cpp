/*
 * Holds the process-wide port backend, made on first use and swapped or dropped on request.
 * Readers take a lock-free path through the slot's atomic pointer and fall back to the slot's lock
 * when it is null. Installing and choosing share one step, which adds the optional trace and
 * publishes the result. A reference from backend() lasts only until the next install or forget.
 */
#include "port/port_backend.h"

#include "debug/debug_sink.h"
#include "port/port_claims.h"
#include "port/port_table.h"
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
        // The sink is built before the bus is moved out, so if that throws, the bus stays in
        // `chosen` and runs untraced.
        chosen.bus = std::make_unique<platform::TracingBus>(std::move(chosen.bus),
                                                            std::make_unique<platform::FileTraceSink>(path));
        chosen.description += " (traced to " + std::string(path) + ")";
    } catch (const std::runtime_error& e) {
        chosen.error += (chosen.error.empty() ? "" : "; ") + std::string(e.what());
    }
}

// Takes the chosen backend into the slot; the caller holds the slot's lock.
Backend& put_in_slot(BackendSlot& slot, Backend chosen) {
    add_trace(chosen);
    platform::debug_note("port backend: %s", chosen.description.c_str());
    if (!chosen.error.empty()) platform::debug_note("port backend problem: %s", chosen.error.c_str());
    auto made = std::make_unique<Backend>(std::move(chosen));
    // Published before the old backend is destroyed below, so `current` does not point at a dead
    // one.
    slot.current.store(made.get(), std::memory_order_release);
    slot.backend = std::move(made);
    return *slot.backend;
}

}  // namespace

Backend& backend() {
    BackendSlot& slot = backend_slot();
    if (Backend* current = slot.current.load(std::memory_order_acquire)) return *current;
    const std::lock_guard hold(slot.lock);
    // Another thread may have filled the slot while this one waited for the lock.
    if (Backend* current = slot.current.load(std::memory_order_acquire)) return *current;
    return put_in_slot(slot, choose_from_environment());
}

void install(Backend chosen) {
    BackendSlot& slot = backend_slot();
    {
        const std::lock_guard hold(slot.lock);
        put_in_slot(slot, std::move(chosen));
    }
    // Done after the slot's lock is released: number_of_ports() holds the table's lock while it
    // calls bus(), so nesting them the other way round could deadlock.
    port_table().reset();
    claim_records().reset();  // they went with the old bus
}

void forget_backend() {
    BackendSlot& slot = backend_slot();
    {
        const std::lock_guard hold(slot.lock);
        slot.current.store(nullptr, std::memory_order_release);
        slot.backend.reset();
    }
    claim_records().reset();  // they went with the bus
}

}  // namespace kesta::port
