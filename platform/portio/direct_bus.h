#pragma once
// Raw port instructions (inb/outb and their wider kin) after ioperm: for
// setups where ppdev is not available. Needs root or CAP_SYS_RAWIO, x86 only,
// and a kernel that is not locked down.

#include "portio/port_bus.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// ioperm(2), replaceable so tests can grant or refuse without privileges.
using Ioperm = std::function<int(unsigned long from, unsigned long count, int turn_on)>;

// The processor's port instructions, replaceable so tests can stand in for
// them (a real one without the thread's permission would kill the test).
struct PortInstructions {
    std::function<std::uint32_t(std::uint16_t port, unsigned bytes)> in;
    std::function<void(std::uint16_t port, unsigned bytes, std::uint32_t value)> out;
};

struct DirectOptions {
    // The bases to drive when the kernel lists no parallel port under
    // proc_root (parport not loaded): each is granted base..base+2 and
    // base+0x402. Ports the kernel lists are driven instead, wherever they
    // sit, with the ECR at their second base.
    std::vector<std::uint16_t> bases;
    Ioperm ioperm;  // empty: the real system call
    PortInstructions instructions;  // empty: the real instructions
    // Where a claimed port's lock file lives, kesta-port-0xBASE.lock: the
    // system's folder for device locks, shared by every process.
    std::string lock_dir = "/run/lock";
    std::string proc_root = "/proc/sys/dev/parport";
    // Under lockdown the kernel refuses ioperm to root too.
    std::string lockdown_file = "/sys/kernel/security/lockdown";
};

class DirectBus final : public PortBus {
public:
    // Returns null (never throws) with the reason in `error` when any range
    // is refused; ranges granted before the refusal are given back.
    static std::unique_ptr<DirectBus> open(const DirectOptions& options, std::string& error);

    ~DirectBus() override;  // gives the ranges back on the thread that ends the bus
    DirectBus(const DirectBus&) = delete;
    DirectBus& operator=(const DirectBus&) = delete;

    // One instruction of the access's width inside the granted ranges. Outside
    // them the instruction would fault, so reads give all ones and writes are
    // dropped, as on an open bus. The library's view of a port's extended
    // control register, base + 0x402, reaches the ECR where the port really
    // has it (a PCI card's second base + 2).
    // ioperm grants per thread: a thread's first access after a range was
    // granted asks for the bus's ranges on that thread too, so threads that
    // existed before the bus (a host program's workers) do not fault.
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t read16(std::uint16_t port) override;
    void write16(std::uint16_t port, std::uint16_t value) override;
    std::uint32_t read32(std::uint16_t port) override;
    void write32(std::uint16_t port, std::uint32_t value) override;
    // A span from a port's base covers its three registers and, when it
    // reaches that far, its extended control register: those are asked of
    // ioperm unless already held. The ports between belong to other devices
    // and are left alone.
    bool request_access(std::uint16_t first, unsigned count) override;
    // Raw instructions run beside the kernel's parport driver, so a port
    // that devices/active shows held by one of its users (the printer
    // driver, a program through ppdev) is refused, naming it. Raw
    // instructions cannot be kept from another process either, so kesta's
    // processes agree through a lock file per port (file_claim.h): refused
    // at once, naming the holder, while another one holds it. The file stays
    // behind when released; only its lock comes and goes.
    PortClaim claim_port(std::uint16_t base) override;
    void release_port(std::uint16_t base) override;
    // The ports the kernel lists, in its order; empty when it lists none.
    std::vector<std::uint16_t> listed_ports() const override;

    // "direct: 0x378, 0x278"
    std::string description() const;

private:
    struct Range {
        unsigned first;
        unsigned count;
    };
    struct Port {
        std::uint16_t base;
        std::uint16_t ecr;  // where the extended control register answers; 0: none
        int number;         // N of the kernel's parportN, or -1 when it does not list the port
    };

    explicit DirectBus(const DirectOptions& options);
    // Asks for one range on this thread; returns why it was refused, or nothing.
    std::string grant(unsigned first, unsigned count);
    // Makes this thread's permissions cover every range granted so far;
    // false when the system refused.
    bool reach_from_this_thread();
    // The address an access really goes to (the ECR's, for base + 0x402).
    std::uint16_t route(std::uint16_t address) const;
    bool granted(std::uint16_t port, unsigned width);
    template <typename Value>
    Value read(std::uint16_t port);
    template <typename Value>
    void write(std::uint16_t port, Value value);

    Ioperm ioperm_;
    PortInstructions instructions_;
    std::string lock_dir_;
    std::string proc_root_;
    std::string lockdown_file_;
    std::map<std::uint16_t, int> lock_files_;  // claimed base -> its lock file
    std::vector<Port> ports_;
    bool listed_ = false;  // ports_ come from the kernel's list
    std::mutex ranges_lock_;
    std::vector<Range> ranges_;
    // Changes with every range granted; a thread whose mark differs asks
    // for the ranges on itself first. Unique across buses, so a thread that
    // reached another bus's ranges asks again for this one's.
    std::atomic<std::uint64_t> grants_{0};
};

}  // namespace platform
