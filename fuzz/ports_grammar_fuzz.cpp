// The KESTA_PORTS grammar: the fault options and the emulated ports' list,
// whatever the text. A text is accepted or refused with a reason; what is
// accepted names only known device kinds and ports in the I/O space.
#include "portio/fault_bus.h"
#include "port/sim_backend.h"
#include "port/sim_device_kinds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::FaultPlan plan;
    (void)platform::parse_fault_plan(text, plan);
    try {
        for (const kesta::port::SimPortSetting& setting : kesta::port::parse_sim_ports(text)) {
            if (kesta::port::find_sim_device_kind(setting.kind) == nullptr) std::abort();
        }
    } catch (const std::invalid_argument& refused) {
        if (std::string(refused.what()).empty()) std::abort();  // a refusal says why
    }
    return 0;
}
