#pragma once
// The emulated I/O space: parallel ports at chosen base addresses on a
// virtual clock. Addresses no port claims read 0xFF and ignore writes.
// Nothing throws out of it: a device that fails (an image that cannot be read
// or written) is pulled from its port with a debug note.

#include "parallel_port.h"
#include "portio/port_bus.h"
#include "clock/virtual_clock.h"

#include <chrono>
#include <map>
#include <memory>

namespace sim {

class SimBus final : public platform::PortBus {
public:
    // KESTA_SIM_ACCESS_NS=N in the environment makes every access take N ns of
    // real time, as a real port's I/O cycle does (about 1,000 ns), so a person
    // sees what a command would cost on hardware.
    explicit SimBus(platform::VirtualClock& clock);

    ParallelPort& add_port(std::uint16_t base, ParallelPortOptions options = {});
    ParallelPort* port_at(std::uint16_t base);
    void remove_port(std::uint16_t base);

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    // Emulated ports need no permission: granted unless the port at `first`
    // carries the refuse_access fault.
    bool request_access(std::uint16_t first, unsigned count) override;
    // The claim of a port with a player on an image file is a claim on the
    // image (file_claim.h), so two processes, or two buses of one, never
    // drive one emulated player at once. Ports without an image grant it.
    platform::PortClaim claim_port(std::uint16_t base) override;
    void release_port(std::uint16_t base) override;

    std::uint64_t accesses() const { return accesses_; }
    // Real nanoseconds each access takes from now on; 0 as fast as it goes.
    void set_access_ns(std::uint32_t ns) { access_ns_ = ns; }

private:
    struct Target {
        ParallelPort* port = nullptr;
        std::uint16_t offset = 0;
    };
    Target route(std::uint16_t address) {
        if (last_port_ != nullptr) {
            const auto offset = static_cast<std::uint16_t>(address - last_base_);
            if (offset <= 2) return {last_port_, offset};
        }
        return look_up(address);
    }
    Target look_up(std::uint16_t address);
    // Every access the byte path of the port reached last does not take:
    // found by its address and made through the device, which is pulled
    // when it fails. Out of line, away from the byte path.
    [[gnu::noinline]] std::uint8_t read_through_device(std::uint16_t port, LineTiming timing);
    [[gnu::noinline]] void write_through_device(std::uint16_t port, std::uint8_t value, LineTiming timing);
    void ports_changed();
    // Waits until this access's share of real time has passed. The deadline
    // runs on from access to access, so the clock's own cost and the
    // emulator's work do not add up.
    [[gnu::noinline]] void take_access_time();
    // Only inside a catch handler.
    static void pull_failed_device(ParallelPort& port, std::uint16_t base) noexcept;

    platform::VirtualClock& clock_;
    std::map<std::uint16_t, std::unique_ptr<ParallelPort>> ports_;
    std::uint64_t accesses_ = 0;
    std::uint32_t access_ns_ = 0;
    std::chrono::steady_clock::time_point access_deadline_{};
    // The port whose registers were reached last, for the next access to go
    // straight to it (a copy talks to one port millions of times in a row).
    // Kept only while no address belongs to two ports, so it always names
    // the port the full look-up would find.
    ParallelPort* last_port_ = nullptr;
    std::uint16_t last_base_ = 0;
    bool ports_overlap_ = false;
};

}  // namespace sim
