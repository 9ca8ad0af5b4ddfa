#pragma once
// The one door to I/O ports. Every register access of the library, the
// emulator and the diagnostic program passes through a PortBus, so a backend
// (emulated ports, /dev/parportN, raw inb/outb) can be swapped and wrapped
// (tracing, fault injection) without the protocol code knowing.
//
// Contract for implementations: each call performs exactly one access of its
// width, does not wait, does not retry and never throws. Addresses that no
// hardware answers read as all ones (an open ISA bus) and swallow writes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The answer to a claim on a port.
struct PortClaim {
    bool granted = true;
    long holder = 0;     // process id of whoever holds the port, when known
    std::string reason;  // why it was refused, for a person; names the port

    static PortClaim refused(std::string reason, long holder = 0) { return {false, holder, std::move(reason)}; }
};

class PortBus {
public:
    virtual ~PortBus() = default;

    virtual std::uint8_t read8(std::uint16_t port) = 0;
    virtual void write8(std::uint16_t port, std::uint8_t value) = 0;

    // Wider accesses default to consecutive byte lanes (low byte at the lower
    // address), which is what an 8-bit device on the bus sees anyway.
    virtual std::uint16_t read16(std::uint16_t port);
    virtual void write16(std::uint16_t port, std::uint16_t value);
    virtual std::uint32_t read32(std::uint16_t port);
    virtual void write32(std::uint16_t port, std::uint32_t value);

    // Asks for the right to reach `count` ports from `first` (a program that
    // drives registers itself asks before it touches them). Backends that
    // need nothing from the system grant it; the ones that do ask the system
    // or check what they already hold. Never throws.
    virtual bool request_access(std::uint16_t first, unsigned count);

    // Takes the port whose registers start at `base` for this bus alone, so
    // that no other process (and no other bus in this one) drives it at the
    // same time; refused at once, never waiting, while someone else holds
    // it. Held until release_port or the bus is gone. Backends that share
    // nothing with other processes grant it. Never throws.
    virtual PortClaim claim_port(std::uint16_t base);
    virtual void release_port(std::uint16_t base);

    // The parallel ports this bus knows to be there, by base, in the order
    // the system numbers them (port 1 first), wherever their bases sit.
    // Empty when the bus cannot tell: then the usual bases are probed.
    virtual std::vector<std::uint16_t> listed_ports() const;
};

}  // namespace platform
