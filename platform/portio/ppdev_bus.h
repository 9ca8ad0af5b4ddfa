#pragma once
// Parallel ports through Linux ppdev (/dev/parportN): the normal way to reach
// a player without root. The library addresses registers by port numbers,
// so each device answers at the base address the kernel reports for it
// (0x378 on a mainboard, 0xd010 say on a PCIe card), and register accesses
// are turned into ppdev ioctls.

#include "portio/file_claim.h"
#include "portio/port_bus.h"

#include <chrono>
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
    // How long a claim waits for the kernel to hand over a port that
    // devices/active showed free: another driver may have taken it between
    // the read and the claim, and the kernel's claim would then sleep until
    // that one lets go.
    std::chrono::milliseconds claim_wait{500};
};

class KernelClaim;

class PpdevBus final : public PortBus {
public:
    // Opens every /dev/parportN that the kernel lists with an I/O base, in
    // the kernel's order, without claiming any: a port is claimed when it is
    // used (claim_port, or its first register access). Ports that cannot be
    // used are left out, each with its reason in `error` ("; " between
    // reasons) and in a debug note, and so is a USB printer adapter, named as
    // such; a port whose data lines cannot turn to input is kept, with the
    // BIOS setting that mends it in `error`. Returns null (never throws)
    // when no port could be opened.
    static std::unique_ptr<PpdevBus> open(const PpdevOptions& options, std::string& error);

    ~PpdevBus() override;
    PpdevBus(const PpdevBus&) = delete;
    PpdevBus& operator=(const PpdevBus&) = delete;

    // Data (base) and status (base + 1) cost one ioctl each. A control write
    // (base + 2) costs one PPWCONTROL with the four line bits, and a
    // PPDATADIR when bit 5 (data direction, set = input) differs from the
    // last one sent: to input, the direction goes first; back to output,
    // the lines go first and the direction after them, so that the PC never
    // drives the data lines while the player may still be driving them. A
    // write that only turns the direction sends no PPWCONTROL.
    // Control reads return the last value written without an ioctl: the
    // kernel's PPRCONTROL gives only the four line bits.
    // The extended control register (base + 0x402) is out of ppdev's reach.
    // Writes to it are dropped with a debug note: while a port is claimed the
    // kernel already holds an ECP port in PS/2 byte mode, the mode the library
    // asks for. Reads give back the last value written on ECP ports and all
    // ones elsewhere, so a write/read-back probe still tells whether the port
    // has ECP.
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    // Granted for a span that starts at the base of an open port and stays
    // within its register block (base to base + 0x402); the claim comes with
    // the first access.
    bool request_access(std::uint16_t first, unsigned count) override;
    // The claim is the device's lock (file_claim.h), then the kernel's
    // PPCLAIM. A port another kesta process drives is refused at once,
    // naming that process; one that devices/active shows held by another
    // driver ("lp0", "ppdev1", ...) is refused at once, naming it, without
    // asking the kernel. The kernel's claim, which sleeps while someone
    // holds the port, is waited for claim_wait (twice that while
    // devices/active still shows the port free); past that the port
    // is refused, and its claim goes on in the background, so later claims
    // answer at once until the kernel has handed it over. A released port
    // is claimed again by its next register access.
    PortClaim claim_port(std::uint16_t base) override;
    void release_port(std::uint16_t base) override;
    // The open ports' bases, /dev/parport0's first.
    std::vector<std::uint16_t> listed_ports() const override;

    // "ppdev: /dev/parport0 at 0x378, /dev/parport1 at 0xd010"
    std::string description() const;

private:
    struct Port {
        std::string path;
        unsigned number;  // N of /dev/parportN
        int fd;
        std::uint16_t base;
        bool ecp;       // the kernel lists ECP among the port's modes
        bool tristate;  // and TRISTATE: the data lines can turn to input
        // A freshly claimed device is in the kernel's initial state: control
        // lines 0x0C, data driven (forward), ECR in PS/2 byte mode (0x34).
        // Bit 5 of `control` is also the direction last sent with PPDATADIR.
        std::uint8_t control = 0x0C;
        std::uint8_t ecr = 0x34;
        bool held = false;    // PPCLAIM is in force
        bool locked = false;  // the device's lock is held (with the claim, or while it is waited for)
        bool told_no_input = false;
        std::shared_ptr<KernelClaim> waiting;  // a PPCLAIM still asleep in the kernel
    };

    explicit PpdevBus(const PpdevOptions& options);
    // Claims the port unless held already.
    PortClaim hold(Port& port);
    // Takes in the answer of a claim that was left waiting, if it came.
    void settle(Port& port);
    // "port 0x378 (/dev/parport0) is in use" followed by `by_whom` (" by lp0").
    std::string in_use(const Port& port, const std::string& by_whom) const;
    void let_go(Port& port);
    // The device locks through the stand-in for the kernel.
    LockCall lock_call() const;
    // The open port whose register block holds `address`, claimed, with the
    // offset into it; null for addresses nothing answers.
    Port* find(std::uint16_t address, unsigned& offset);
    void write_control(Port& port, std::uint8_t value);
    void set_direction(Port& port, bool input);
    std::uint8_t read_register(const Port& port, unsigned long request);
    void write_register(const Port& port, unsigned long request, std::uint8_t value);

    std::shared_ptr<PpdevIo> io_;
    std::string proc_root_;
    std::chrono::milliseconds claim_wait_;
    std::vector<Port> ports_;
};

}  // namespace platform
