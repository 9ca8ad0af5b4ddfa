#pragma once
// Raw port instructions (inb/outb and their wider kin) after ioperm: for
// setups where ppdev is not available. Needs root or CAP_SYS_RAWIO, x86 only.

#include "portio/port_bus.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// ioperm(2), replaceable so tests can grant or refuse without privileges.
using Ioperm = std::function<int(unsigned long from, unsigned long count, int turn_on)>;

struct DirectOptions {
    std::vector<std::uint16_t> bases;  // each grants base..base+2 and base+0x402
    Ioperm ioperm;                     // empty: the real system call
    // Where a claimed port's lock file lives, kesta-port-0xBASE.lock: the
    // system's folder for device locks, shared by every process.
    std::string lock_dir = "/run/lock";
};

class DirectBus final : public PortBus {
public:
    // Returns null (never throws) with the reason in `error` when any range
    // is refused; ranges granted before the refusal are given back.
    static std::unique_ptr<DirectBus> open(const DirectOptions& options, std::string& error);

    ~DirectBus() override;  // gives the granted ranges back
    DirectBus(const DirectBus&) = delete;
    DirectBus& operator=(const DirectBus&) = delete;

    // One instruction of the access's width inside the granted ranges. Outside
    // them the instruction would fault, so reads give all ones and writes are
    // dropped, as on an open bus.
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
    // Raw instructions cannot be kept from another process, so kesta's
    // processes agree through a lock file per port (file_claim.h): refused at
    // once, naming the holder, while another one holds it. The file stays
    // behind when released; only its lock comes and goes.
    PortClaim claim_port(std::uint16_t base) override;
    void release_port(std::uint16_t base) override;

    // "direct: 0x378, 0x278"
    std::string description() const;

private:
    struct Range {
        unsigned first;
        unsigned count;
    };

    DirectBus(Ioperm ioperm, std::string lock_dir) : ioperm_(std::move(ioperm)), lock_dir_(std::move(lock_dir)) {}
    // Asks for one range; returns why it was refused, or nothing.
    std::string grant(unsigned first, unsigned count);
    bool granted(std::uint16_t port, unsigned width) const;
    template <typename Value>
    Value read(std::uint16_t port);
    template <typename Value>
    void write(std::uint16_t port, Value value);

    Ioperm ioperm_;
    std::string lock_dir_;
    std::map<std::uint16_t, int> lock_files_;  // claimed base -> its lock file
    std::vector<std::uint16_t> bases_;
    std::vector<Range> ranges_;
};

}  // namespace platform
