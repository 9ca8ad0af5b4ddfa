#pragma once
// Parallel ports through Linux ppdev (/dev/parportN): the normal way to reach
// a player without root. The library addresses registers by their ISA port
// numbers, so each claimed device answers at the base address the kernel
// reports for it, and register accesses are turned into ppdev ioctls.

#include "portio/file_claim.h"
#include "portio/port_bus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct flock;

namespace platform {

// The system calls the backend makes, so tests can stand in for the kernel.
// Each returns what the system call returns and sets errno the same way.
class PpdevIo {
public:
    virtual ~PpdevIo() = default;
    virtual int open(const char* path, int flags);
    virtual int ioctl(int fd, unsigned long request, void* arg);
    virtual int close(int fd);
    // fcntl(2) for the lock commands.
    virtual int lock(int fd, int command, struct flock* lock);
};

struct PpdevOptions {
    std::string dev_root = "/dev";
    std::string proc_root = "/proc/sys/dev/parport";
    std::shared_ptr<PpdevIo> io;  // null: the real system calls
};

class PpdevBus final : public PortBus {
public:
    // Opens and claims every /dev/parportN found. Ports that cannot be used
    // are left out, each with its reason in `error` ("; " between reasons)
    // and in a debug note; returns null (never throws) when no port could be
    // opened. A port another process holds (see claim_port) is kept,
    // unclaimed.
    static std::unique_ptr<PpdevBus> open(const PpdevOptions& options, std::string& error);

    ~PpdevBus() override;
    PpdevBus(const PpdevBus&) = delete;
    PpdevBus& operator=(const PpdevBus&) = delete;

    // Data (base) and status (base + 1) cost one ioctl each. A control write
    // (base + 2) costs one PPWCONTROL with the four line bits, preceded by a
    // PPDATADIR only when bit 5 (data direction, set = input) differs from
    // the last one sent. Control reads return the last value written without
    // an ioctl: ppdev cannot read the direction bit back.
    // The extended control register (base + 0x402) is out of ppdev's reach.
    // Writes to it are dropped with a debug note: while a port is claimed the
    // kernel already holds an ECP port in PS/2 byte mode, the mode the library
    // asks for. Reads give back the last value written on ECP ports and all
    // ones elsewhere, so a write/read-back probe still tells whether the port
    // has ECP.
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    // Granted for a span that starts at the base of a claimed port and stays
    // within its register block (base to base + 0x402): the claim made when
    // the bus opened is the access.
    bool request_access(std::uint16_t first, unsigned count) override;
    // The claim is the device's lock (file_claim.h), then the kernel's
    // PPCLAIM, which would wait for as long as another process held the
    // port; with the lock asked first, a port another kesta process drives
    // is refused at once, naming that process. A released port is claimed
    // again by its next register access, if it is free by then.
    PortClaim claim_port(std::uint16_t base) override;
    void release_port(std::uint16_t base) override;

    // "ppdev: /dev/parport0 at 0x378, /dev/parport1 at 0x278"
    std::string description() const;

private:
    struct Port {
        std::string path;
        int fd;
        std::uint16_t base;
        bool ecp;  // the kernel lists ECP among the port's modes
        // A freshly claimed device is in the kernel's initial state: control
        // lines 0x0C, data driven (forward), ECR in PS/2 byte mode (0x34).
        // Bit 5 of `control` is also the direction last sent with PPDATADIR.
        std::uint8_t control = 0x0C;
        std::uint8_t ecr = 0x34;
        bool held = false;    // PPCLAIM is in force
        bool locked = false;  // and the device's lock with it
    };

    explicit PpdevBus(std::shared_ptr<PpdevIo> io) : io_(std::move(io)) {}
    // Opens and claims one device; returns why it cannot be used, or nothing.
    std::string claim(const std::string& path, const std::string& sysctl);
    // Claims the port unless held already; `in_use` tells a refusal because
    // another process holds it from a failure of the kernel's claim.
    PortClaim hold(Port& port, bool& in_use);
    void let_go(Port& port);
    // The device locks through the stand-in for the kernel.
    LockCall lock_call() const;
    // The claimed port whose register block holds `address`, with the offset
    // into it; null for addresses nothing answers.
    Port* find(std::uint16_t address, unsigned& offset);
    void write_control(Port& port, std::uint8_t value);
    std::uint8_t read_register(const Port& port, unsigned long request);
    void write_register(const Port& port, unsigned long request, std::uint8_t value);

    std::shared_ptr<PpdevIo> io_;
    std::vector<Port> ports_;
};

}  // namespace platform
