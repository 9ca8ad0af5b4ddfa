#pragma once
// A stand-in for the kernel's parallel-port drivers, as they behave:
// - ppdev (KernelParport, a PpdevIo over a scratch /dev and
//   /proc/sys/dev/parport): PPCLAIM sleeps while another driver holds the
//   port and can end in EINTR or ENXIO; devices/active names the holder
//   ("none", "lp0", "ppdev0"); register ioctls on an unclaimed port are
//   refused; PPRCONTROL gives only the four line bits; data reads give the
//   PC's own latch unless the lines were turned to input on a port with
//   TRISTATE; closing a claimed device releases it.
// - raw port instructions (KernelIoPorts): ioperm grants per thread, and an
//   instruction on a thread without the grant is counted as the fault that
//   would kill the program.
#include "portio/direct_bus.h"
#include "portio/ppdev_bus.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace testing_support {

struct Ioctl {
    int fd;
    unsigned long request;
    int value;  // what a write request carried; -1 for reads and bare requests

    bool operator==(const Ioctl&) const = default;
};

inline constexpr const char* kEcpModes = "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA";
inline constexpr const char* kSppModes = "PCSPP,TRISTATE,COMPAT";
inline constexpr const char* kOutputOnlyModes = "PCSPP,COMPAT";  // the BIOS set to output only

// Made with std::make_shared: a claim left asleep keeps it alive.
class KernelParport final : public platform::PpdevIo, public std::enable_shared_from_this<KernelParport> {
public:
    static constexpr unsigned char kStatus = 0x78;
    static constexpr unsigned char kPlayerDrives = 0xA5;  // what a reading port sees on its data lines

    KernelParport();
    ~KernelParport() override;

    // /dev/parportN and its /proc entry; `base_addr` as the kernel prints
    // it ("888\t1912", "53264\t53248").
    void add_port(unsigned number, const std::string& base_addr, const std::string& modes = kSppModes);
    // The kernel lists the port, but ppdev is not loaded: no /dev entry.
    void add_port_without_device(unsigned number, const std::string& base_addr);
    // A USB printer cable: /dev/usb/lpN, no parallel port.
    void add_usb_printer(unsigned number);
    platform::PpdevOptions options();
    std::string device(unsigned number) const;
    std::string proc_root() const { return (root_ / "proc").string(); }

    // Another driver holds parportN (devices/active shows it).
    void hold(unsigned number, const std::string& holder);
    // It lets go; a sleeping claim wakes and takes the port.
    void let_go(unsigned number);
    // `holder` takes parportN just after its devices/active was read: at the
    // next PPCLAIM, which then sleeps.
    void take_before_next_claim(unsigned number, const std::string& holder);
    // A signal reaches the thread sleeping in PPCLAIM on parportN.
    void interrupt(unsigned number);
    // Waits (a bounded time) until no thread sleeps in PPCLAIM; true when none does.
    bool wait_until_no_claim_sleeps();
    std::string active(unsigned number) const;
    // Waits (a bounded time) until `fd` is closed, maybe by a claim's own thread; true when it is.
    bool wait_until_closed(int fd);
    std::vector<int> closed_descriptors() const;

    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int close(int fd) override;
    int lock(int fd, int command, struct flock* lock) override;

    std::vector<Ioctl> take();  // the ioctls recorded so far, so each step can be checked alone

    std::map<std::string, int> open_errors;   // device name -> errno
    std::map<std::string, int> claim_errors;  // device name -> errno of PPCLAIM (ENXIO)
    std::map<std::string, pid_t> holders;     // device name -> another kesta process's lock
    std::set<int> locked;                     // descriptors whose device this bus has locked
    std::vector<std::string> opened;
    int unclaimed_accesses = 0;  // register ioctls the kernel refused: port not claimed

private:
    struct Port {
        std::string kernel_holder;  // "" when free
        std::string take_at_claim;
        bool interrupt = false;
        bool tristate = true;
        bool reverse = false;
        unsigned char latch = 0;
        unsigned char control = 0x0C;
    };
    struct Device {
        std::string name;
        unsigned number;
        bool claimed = false;
    };

    void write_active(unsigned number);
    int release(Device& device);

    std::filesystem::path root_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<unsigned, Port> ports_;
    std::map<int, Device> devices_;
    std::vector<Ioctl> ioctls_;
    std::vector<int> closed_;
    int sleeping_ = 0;
    int next_fd_ = 10;
};

struct Instruction {
    std::thread::id thread;
    std::uint16_t port;
    bool write;

    bool operator==(const Instruction&) const = default;
};

class KernelIoPorts {
public:
    platform::Ioperm ioperm();
    platform::PortInstructions instructions();
    // Who asked ioperm for what, thread by thread.
    std::set<std::uint16_t> permitted(std::thread::id thread);

    std::mutex lock;
    std::map<std::thread::id, std::set<std::uint16_t>> permissions;
    std::vector<Instruction> executed;
    std::vector<Instruction> faults;  // instructions without the thread's grant: SIGSEGV on a real PC
    std::map<std::uint16_t, std::uint8_t> registers;
    int refuse = 0;  // errno for every ioperm, 0: granted
};

}  // namespace testing_support
