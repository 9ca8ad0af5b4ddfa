#include "port/port_backend.h"

#include "debug/debug_sink.h"
#include "port/backend_choice.h"
#include "port/port_table.h"
#include "portio/tracing_bus.h"

#include <cstdlib>
#include <stdexcept>

namespace kesta::port {
namespace {

std::unique_ptr<Backend>& current() {
    static std::unique_ptr<Backend> slot;
    return slot;
}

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

}  // namespace

Backend& backend() {
    std::unique_ptr<Backend>& slot = current();
    if (!slot) install(choose_from_environment());
    return *slot;
}

void install(Backend chosen) {
    add_trace(chosen);
    platform::debug_note("port backend: %s", chosen.description.c_str());
    if (!chosen.error.empty()) platform::debug_note("port backend problem: %s", chosen.error.c_str());
    current() = std::make_unique<Backend>(std::move(chosen));
    reset_port_table();
}

}  // namespace kesta::port
