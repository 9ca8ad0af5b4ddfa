#include "player.h"

#include "kesta/kesta_ext.h"

#include <vector>

namespace flashwell {
namespace {

// The three registers and the extended control register at base + 0x402.
constexpr std::uint32_t register_span = 0x403;
constexpr std::uint32_t control_offset = 2;
constexpr std::uint32_t extended_control_offset = 0x402;
constexpr std::uint8_t control_idle = 0xE4;
// Byte (bidirectional) mode, so the data lines can be turned to input.
constexpr std::uint8_t byte_mode = 0x37;

bool prepare_port(std::uint16_t base) {
    KestaPortAccess* access = kesta_ext_request_port_access(base, register_span);
    if (access == nullptr) return false;
    const bool written = kesta_ext_port_access_write(access, control_offset, control_idle) == 1 &&
                         kesta_ext_port_access_write(access, extended_control_offset, byte_mode) == 1;
    kesta_ext_release_port_access(access);
    return written;
}

}  // namespace

Identification identify(std::optional<std::uint16_t> port_index) {
    Identification found;
    found.port = choose_port(port_index);
    if (found.port.failure != nullptr) {
        found.message = found.port.failure;
        return found;
    }
    // Access refused, or the port held by another program: either way the
    // port cannot be had.
    if (!prepare_port(found.port.base)) {
        found.port_in_use = Y25_GetLastError(nullptr) == ERR_PORT_IN_USE;
        found.message = port_detect_fail;
        return found;
    }
    // The program opens every player as model 1; it reads the flash through
    // the port base and needs nothing model-specific from the record.
    found.device = Y25_Open(found.port.index, 1);
    if (found.device == nullptr) {
        found.port_in_use = Y25_GetLastError(nullptr) == ERR_PORT_IN_USE;
        found.message = kesta_open_fail;
        return found;
    }
    std::vector<std::uint8_t> page(page_bytes, 0);
    if (Y25_ReadPage(found.port.base, 0, 0, page.data(), 0) != 1) {
        found.make_code = unreadable_make_code;
        return found;
    }
    const PageZero zero = identify_page_zero(page);
    found.make_code = zero.make_code;
    if (found.make_code == 0) return found;
    found.geometry = geometry_of(zero.model_index);
    found.identified = true;
    return found;
}

Figures stored_figures(std::uint16_t port_base, Geometry geometry) {
    std::vector<std::uint8_t> block(geometry.buffer_length(), 0);
    Y25_ReadBlock(port_base, 0, geometry.pages_per_block, block.data(), 0);
    return figures_of_map(block, geometry.block_size());
}

}  // namespace flashwell
