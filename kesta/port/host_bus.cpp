/*
 * Makes a port bus and a clock out of the host's table of C functions, passing the host's context
 * to each of them. A function the table leaves null is replaced by the base bus's own version or
 * by the real clock. Bus and clock each copy the table, but the context stays the host's and must
 * remain valid as long as the backend is in use.
 */
#include "port/host_bus.h"

namespace kesta::port {
namespace {

class HostBus final : public platform::PortBus {
public:
    HostBus(const KestaBusOps& ops, void* context) : ops_(ops), context_(context) {}

    std::uint8_t read8(std::uint16_t port) override { return ops_.read8(context_, port); }
    void write8(std::uint16_t port, std::uint8_t value) override { ops_.write8(context_, port, value); }
    std::uint16_t read16(std::uint16_t port) override {
        // The qualified name calls the base version directly; a virtual call would come back here
        // without end.
        return ops_.read16 ? ops_.read16(context_, port) : PortBus::read16(port);
    }
    void write16(std::uint16_t port, std::uint16_t value) override {
        if (ops_.write16) {
            ops_.write16(context_, port, value);
        } else {
            PortBus::write16(port, value);
        }
    }
    std::uint32_t read32(std::uint16_t port) override {
        return ops_.read32 ? ops_.read32(context_, port) : PortBus::read32(port);
    }
    void write32(std::uint16_t port, std::uint32_t value) override {
        if (ops_.write32) {
            ops_.write32(context_, port, value);
        } else {
            PortBus::write32(port, value);
        }
    }

private:
    KestaBusOps ops_;
    void* context_;
};

class HostClock final : public platform::Clock {
public:
    HostClock(const KestaBusOps& ops, void* context) : ops_(ops), context_(context) {}

    // Each clock function falls back by itself, so a host with its own time should supply tick_ms
    // and sleep_ms together, or waits and ticks follow different clocks.
    std::uint32_t tick_ms() override { return ops_.tick_ms ? ops_.tick_ms(context_) : real_.tick_ms(); }
    void sleep_ms(std::uint32_t ms) override {
        if (ops_.sleep_ms) {
            ops_.sleep_ms(context_, ms);
        } else {
            real_.sleep_ms(ms);
        }
    }
    void spin(std::uint32_t count) override {
        if (ops_.spin) {
            ops_.spin(context_, count);
        } else {
            real_.spin(count);
        }
    }

private:
    KestaBusOps ops_;
    void* context_;
    platform::RealClock real_;
};

}  // namespace

Backend make_host_backend(const KestaBusOps& ops, void* context) {
    Backend backend;
    backend.clock = std::make_unique<HostClock>(ops, context);
    backend.bus = std::make_unique<HostBus>(ops, context);
    backend.description = "host bus (installed in-process)";
    return backend;
}

}  // namespace kesta::port
