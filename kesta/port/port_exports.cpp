/*
 * Exports raw register access and port queries as C functions over the current backend's bus. Port
 * numbers arrive as 32-bit values and are cut to 16 bits before they reach the bus. Discovery and
 * probing are left to the port table, while the bidirectional query does its own register
 * sequence. Calls that reach the bus or the table run inside errors::guarded; the last three give
 * fixed answers and return directly.
 */
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "port/port_backend.h"
#include "port/port_table.h"

namespace errors = kesta::errors;

using kesta::port::bus;

namespace {
// Bit 5 of the control register, which turns the data lines to input on a bidirectional port.
constexpr std::uint8_t data_input = 0x20;

// Keeps the low 16 bits only: 0x10378 becomes 0x378.
std::uint16_t address(std::uint32_t port) { return static_cast<std::uint16_t>(port); }
}  // namespace

extern "C" {

KESTA_API uint8_t _InportB(uint32_t port) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint8_t {
        return bus().read8(address(port));
    });
}

// Returns the byte actually written, not the argument: a value of 0x1AA writes and returns 0xAA.
KESTA_API uint8_t _OutportB(uint32_t port, uint32_t value) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint8_t {
        const auto byte = static_cast<std::uint8_t>(value);
        bus().write8(address(port), byte);
        return byte;
    });
}

KESTA_API uint16_t _InportW(uint32_t port) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint16_t {
        return bus().read16(address(port));
    });
}

KESTA_API uint16_t _OutportW(uint32_t port, uint16_t value) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint16_t {
        bus().write16(address(port), value);
        return value;
    });
}

KESTA_API uint32_t _InportD(uint32_t port) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        return bus().read32(address(port));
    });
}

KESTA_API uint32_t _OutportD(uint32_t port, uint32_t value) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        bus().write32(address(port), value);
        return value;
    });
}

KESTA_API int16_t ppGetNumberOfPorts(void) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int16_t {
        return kesta::port::number_of_ports();
    });
}

// Ports count from 1; index 0, a negative one or one past the ports found gives 0.
KESTA_API uint16_t ppGetBasePortNumber(int32_t index) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint16_t {
        return kesta::port::base_of_port(index);
    });
}

// Takes a base address as it stands. Unlike ppIsSupportedBiDir it does not resolve a small index,
// so 1 means address 1 here.
KESTA_API int32_t ppIsExist(uint32_t base) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return kesta::port::port_exists(bus(), address(base)) ? 1 : 0;
    });
}

KESTA_API int32_t ppIsECP(uint32_t base) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return kesta::port::port_has_ecr(bus(), address(base)) ? 1 : 0;
    });
}

KESTA_API int32_t ppIsSupportedBiDir(uint32_t port) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // The probe exercises both directions, but its answer is fixed: no port is
        // used bidirectionally by any protocol of the library.
        const std::uint16_t base = kesta::port::resolve_port(port);
        // An index with no port behind it resolves to 0; leave before any register is touched.
        if (base == 0) return 0;
        platform::PortBus& ports = bus();
        const auto control = static_cast<std::uint16_t>(base + kesta::port::control_register);
        // Saved so the last write can restore it. With 0x0C kept, the probe writes 0x2C for input,
        // then 0x0C for output.
        const std::uint8_t kept = ports.read8(control);
        ports.write8(control, static_cast<std::uint8_t>(kept | data_input));
        ports.write8(base, 0xAA);
        ports.read8(base);
        ports.write8(control, static_cast<std::uint8_t>(kept & ~data_input));
        ports.write8(base, 0xAA);
        ports.read8(base);
        ports.write8(control, kept);
        return 0;
    });
}

KESTA_API int32_t ppGetPortType(uint32_t) { return kesta::port::port_type; }

KESTA_API int32_t ppSetBiDirMode(uint32_t) { return 0; }

KESTA_API int32_t ppClearBiDirMode(uint32_t) { return 1; }

}  // extern "C"
