/*
 * Maps register addresses onto ppdev descriptors and sees to it that a port is claimed before a
 * register ioctl goes out on it. PpdevBus::open joins the kernel's port list with the device nodes
 * and keeps one descriptor per usable port; read8 and write8 then go through find, which calls
 * hold. In each Port, held, locked and waiting say how far a claim has come; hold and let_go run
 * settle before they judge them, because a late answer arrives on another thread. Control and
 * extended control values are remembered here, not read from the device.
 */
#include "portio/ppdev_bus.h"

#include "debug/debug_sink.h"
#include "portio/file_claim.h"
#include "portio/kernel_claim.h"
#include "portio/parport_listing.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

constexpr unsigned kData = 0;
constexpr unsigned kStatus = 1;
constexpr unsigned kControl = 2;
constexpr unsigned kEcr = 0x402;
constexpr std::uint8_t kReverse = 0x20;  // control bit 5: data lines are input
constexpr std::uint8_t kLines = 0x0F;    // control bits ppdev drives onto the port

// Numbers N of the /dev/parportN entries, in order.
std::vector<unsigned> find_devices(const std::string& dev_root) {
    std::vector<unsigned> numbers;
    std::error_code failure;
    // The error_code forms of the iterator report failure without throwing: a missing directory
    // gives an empty list, and an error midway ends the scan with what was found so far.
    for (std::filesystem::directory_iterator it(dev_root, failure), end; !failure && it != end;
         it.increment(failure)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        if (parport_number(name, number)) numbers.push_back(number);
    }
    // Sorted as numbers, so parport10 comes after parport2; this order carries over to ports_ and
    // from there to listed_ports.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// USB printer cables show up as /dev/usb/lpN (the printer class driver),
// not as parallel ports.
std::vector<std::string> find_usb_printers(const std::string& dev_root) {
    std::vector<std::string> paths;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(dev_root + "/usb", failure), end; !failure && it != end;
         it.increment(failure)) {
        if (it->path().filename().string().starts_with("lp")) paths.push_back(it->path().string());
    }
    // Sorted as text, so lp10 comes before lp2; that only affects the order of the messages, since
    // these paths are never opened.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Serves both ways an adapter can show up: a /dev/usb/lpN node, and a parportN that the kernel
// lists with base 0.
std::string usb_adapter(const std::string& path) {
    return path +
           " is a USB printer adapter: it has no I/O base and cannot drive the port's lines one by one (use a "
           "parallel port on the mainboard or a PCI/PCIe card)";
}

std::string open_failure(const std::string& path, int error) {
    std::string text = "cannot open " + path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) {
        text += " (is the user in group lp? add it with `sudo adduser $USER lp`, then log in again)";
    }
    return text;
}

// Used for a refusal in hold and for the debug note in settle, where a background claim fails with
// no caller waiting for the reason.
std::string claim_failure(const std::string& path, int error) {
    std::string text = "cannot claim " + path + ": " + std::strerror(error);
    if (error == ENXIO) text += " (the port is gone, or a driver holds it for itself alone)";
    if (error == EINTR) text += " (a signal broke off the wait for the port; try again)";
    return text;
}

std::string no_input(const std::string& path, std::uint16_t base) {
    return path + " at " + hex_address(base) +
           " cannot read its data lines (the kernel lists no TRISTATE mode): set the parallel port to ECP, EPP or "
           "PS/2 in the BIOS";
}

// Where the kernel lists ports but /dev has none of them, ppdev is what is
// missing.
std::string no_devices(const std::string& dev_root, const std::vector<ParportEntry>& listed) {
    if (listed.empty()) return "no " + dev_root + "/parportN found (is the ppdev module loaded?)";
    std::string ports;
    for (const ParportEntry& entry : listed) {
        ports += (ports.empty() ? "" : ", ") + ("parport" + std::to_string(entry.number));
    }
    return "the kernel has parallel ports (" + ports + ") but no " + dev_root +
           "/parportN: load ppdev with `sudo modprobe ppdev`";
}

// " by lp0", or "" when the kernel names no holder.
std::string by_driver(const std::string& holder) { return holder.empty() ? "" : " by " + holder; }

}  // namespace

int PpdevIo::open(const char* path, int flags) { return ::open(path, flags); }
int PpdevIo::ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int PpdevIo::close(int fd) { return ::close(fd); }
int PpdevIo::lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

PpdevBus::PpdevBus(const PpdevOptions& options)
    : io_(options.io ? options.io : std::make_shared<PpdevIo>()),
      proc_root_(options.proc_root),
      claim_wait_(options.claim_wait) {}

std::unique_ptr<PpdevBus> PpdevBus::open(const PpdevOptions& options, std::string& error) {
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<PpdevBus> bus(new PpdevBus(options));
    std::vector<std::string> problems;

    const std::vector<ParportEntry> listed = list_parports(options.proc_root);
    const std::vector<unsigned> numbers = find_devices(options.dev_root);
    const std::vector<std::string> usb_printers = find_usb_printers(options.dev_root);
    // Beside a USB printer cable and nothing else, ppdev is not what is missing.
    if (numbers.empty() && (usb_printers.empty() || !listed.empty())) {
        problems.push_back(no_devices(options.dev_root, listed));
    }
    for (const std::string& path : usb_printers) problems.push_back(usb_adapter(path));
    for (const unsigned number : numbers) {
        const std::string path = options.dev_root + "/parport" + std::to_string(number);
        // N is what ties a device node to its registers: /dev/parport1 takes its base and modes
        // from the entry numbered 1, wherever that sits in the list.
        const auto entry = std::find_if(listed.begin(), listed.end(),
                                        [number](const ParportEntry& e) { return e.number == number; });
        if (entry == listed.end()) {
            problems.push_back("cannot read the base address of " + path + " from " + options.proc_root + "/parport" +
                               std::to_string(number) + "/base-addr");
            continue;
        }
        if (entry->usb_adapter()) {
            problems.push_back(usb_adapter(path));
            continue;
        }
        const int fd = bus->io_->open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // errno is handed over as an argument straight after the failed open, before string
            // building or another call can change it.
            problems.push_back(open_failure(path, errno));
            continue;
        }
        if (!entry->tristate) problems.push_back(no_input(path, entry->base));
        // From here the bus owns the descriptor and its destructor sees to the closing. No claim
        // is made yet, so opening the bus does not keep other drivers off the port.
        bus->ports_.push_back(Port{path, number, fd, entry->base, entry->ecp, entry->tristate});
    }

    error.clear();
    for (const std::string& problem : problems) {
        // The text goes in as an argument and not as the format, so a percent sign in a path is
        // printed as it is.
        debug_note("%s", problem.c_str());
        error += (error.empty() ? "" : "; ") + problem;
    }
    // A non-empty error does not mean failure: a bus can come back along with complaints about
    // other ports or a missing TRISTATE mode. Callers have to test the pointer.
    if (bus->ports_.empty()) return nullptr;
    return bus;
}

std::string PpdevBus::in_use(const Port& port, const std::string& by_whom) const {
    return "port " + hex_address(port.base) + " (" + port.path + ") is in use" + by_whom;
}

void PpdevBus::settle(Port& port) {
    // finished() is asked first because error() means nothing before the answer is in; the call
    // does not wait for it.
    if (!port.waiting || !port.waiting->finished()) return;
    const int failure = port.waiting->error();
    port.waiting.reset();
    if (failure == 0) {
        // locked stays as hold left it: if the lock was taken before the wait, it now belongs to
        // the finished claim and let_go drops it.
        port.held = true;
        return;
    }
    debug_note("%s", claim_failure(port.path, failure).c_str());
    if (port.locked) drop_file_claim(port.fd, lock_call());
    // With waiting, held and locked all cleared, the port is back at its starting state, so a hold
    // that called settle goes on to make a fresh claim.
    port.locked = false;
}

PortClaim PpdevBus::hold(Port& port) {
    settle(port);
    if (port.held) return {};
    // One sleeping claim per port is enough: a second PPCLAIM on the same descriptor is not
    // started while the first is unanswered.
    if (port.waiting) {
        return PortClaim::refused(in_use(port, by_driver(active_holder(proc_root_, port.number))) +
                                  " (still waiting for the kernel to hand it over)");
    }
    const LockCall lock = lock_call();
    // Another kesta process is named by its process id.
    const FileClaimResult locked = take_file_claim(port.fd, ClaimMode::exclusive, lock);
    // Not taken with error 0 means another process has the lock, which refuses the claim. Not
    // taken with an error means locking itself failed; the claim then goes on without the lock,
    // and locked stays false.
    if (!locked.taken && locked.error == 0) {
        return PortClaim::refused(in_use(port, held_by(locked.holder)), locked.holder);
    }
    if (!locked.taken) {
        debug_note("cannot lock %s: %s; other programs are not kept off the port", port.path.c_str(),
                   std::strerror(locked.error));
    }
    const auto give_back_lock = [&] {
        if (locked.taken) drop_file_claim(port.fd, lock);
    };
    // The kernel's claim would sleep while another driver holds the port,
    // so the kernel is asked who does first.
    const std::string holder = active_holder(proc_root_, port.number);
    if (!holder.empty()) {
        give_back_lock();
        return PortClaim::refused(in_use(port, by_driver(holder)));
    }
    // The claim gets its own share of io_, as its detached thread may still be in the ioctl after
    // this bus is gone.
    std::shared_ptr<KernelClaim> claim = KernelClaim::start(io_, port.fd);
    bool answered = claim->wait(claim_wait_);
    // Still nobody on the port: the claim's thread has not run yet on a busy
    // machine; it gets one more wait.
    if (!answered && active_holder(proc_root_, port.number).empty()) answered = claim->wait(claim_wait_);
    if (!answered) {
        // Someone took the port between the look and the claim.
        port.waiting = std::move(claim);
        // The lock is kept, not given back, because the kernel may still grant this claim; until
        // then other processes that take the lock are turned away at that step.
        port.locked = locked.taken;
        return PortClaim::refused(in_use(port, by_driver(active_holder(proc_root_, port.number))) +
                                  " (the kernel did not hand it over within " + std::to_string(claim_wait_.count()) +
                                  " ms)");
    }
    if (claim->error() != 0) {
        give_back_lock();
        return PortClaim::refused(claim_failure(port.path, claim->error()));
    }
    port.held = true;
    port.locked = locked.taken;
    return {};
}

LockCall PpdevBus::lock_call() const {
    // The lambda copies the shared pointer instead of capturing this, so the callable does not
    // depend on the bus staying alive.
    return [io = io_](int fd, int command, struct flock* range) { return io->lock(fd, command, range); };
}

void PpdevBus::let_go(Port& port) {
    // A background claim may have been granted since the last call; settling first turns it into a
    // held port, which is then released like any other.
    settle(port);
    if (!port.held) return;
    io_->ioctl(port.fd, PPRELEASE, nullptr);
    // The lock goes after PPRELEASE, so a process that gets it next does not find this bus still
    // holding the kernel's claim.
    if (port.locked) drop_file_claim(port.fd, lock_call());
    port.held = false;
    port.locked = false;
}

PortClaim PpdevBus::claim_port(std::uint16_t base) {
    for (Port& port : ports_) {
        if (port.base == base) return hold(port);
    }
    return {};  // nothing there for anyone to hold
}

void PpdevBus::release_port(std::uint16_t base) {
    for (Port& port : ports_) {
        if (port.base == base) let_go(port);
    }
}

std::vector<std::uint16_t> PpdevBus::listed_ports() const {
    std::vector<std::uint16_t> bases;
    for (const Port& port : ports_) bases.push_back(port.base);
    return bases;
}

PpdevBus::~PpdevBus() {
    for (Port& port : ports_) {
        // A claim still asleep in the kernel takes the descriptor with it.
        if (port.waiting && port.waiting->abandon()) continue;
        let_go(port);
        io_->close(port.fd);
    }
}

PpdevBus::Port* PpdevBus::find(std::uint16_t address, unsigned& offset) {
    for (Port& port : ports_) {
        // Below the base the difference wraps to a large value and matches nothing.
        const unsigned candidate = unsigned{address} - port.base;
        if (candidate <= kControl || candidate == kEcr) {
            offset = candidate;
            // A port is claimed by its first access, and a released one
            // taken again by its next, when nobody else holds it; while
            // someone does, it answers nothing.
            return hold(port).granted ? &port : nullptr;
        }
    }
    return nullptr;
}

std::uint8_t PpdevBus::read_register(const Port& port, unsigned long request) {
    unsigned char value = 0xFF;  // a failed ioctl reads like an open bus
    io_->ioctl(port.fd, request, &value);
    return value;
}

void PpdevBus::write_register(const Port& port, unsigned long request, std::uint8_t value) {
    unsigned char byte = value;
    io_->ioctl(port.fd, request, &byte);
}

void PpdevBus::set_direction(Port& port, bool input) {
    int direction = input ? 1 : 0;
    io_->ioctl(port.fd, PPDATADIR, &direction);
    // The note is given once per port, as the library may turn the direction many times during one
    // session.
    if (input && !port.tristate && !port.told_no_input) {
        port.told_no_input = true;
        debug_note("%s; reads give back what the PC wrote", no_input(port.path, port.base).c_str());
    }
}

// From 0x0C, writing 0x2C turns to input with the lines unchanged, so only PPDATADIR goes out.
// Writing 0x0D after that sends PPWCONTROL with 0x0D first and the direction second. Repeating the
// same value still sends PPWCONTROL.
void PpdevBus::write_control(Port& port, std::uint8_t value) {
    const bool input = (value & kReverse) != 0;
    const bool turns = input != ((port.control & kReverse) != 0);
    const bool lines_change = ((value ^ port.control) & kLines) != 0;
    if (turns && input) set_direction(port, true);
    if (!turns || lines_change) write_register(port, PPWCONTROL, value & kLines);
    if (turns && !input) set_direction(port, false);
    // The whole byte is kept, including the bits that are masked off for PPWCONTROL: read8 returns
    // it, and the next write compares its direction and lines against it.
    port.control = value;
}

bool PpdevBus::request_access(std::uint16_t first, unsigned count) {
    // The block runs from offset 0 to 0x402, so at most 0x403 ports fit: (0x378, 3) is granted,
    // while (0x379, 1) and (0x378, 0x404) are not.
    if (count == 0 || count > kEcr + 1) return false;
    return std::any_of(ports_.begin(), ports_.end(), [first](const Port& port) { return port.base == first; });
}

std::uint8_t PpdevBus::read8(std::uint16_t address) {
    unsigned offset = 0;
    Port* port = find(address, offset);
    // An unknown address and a port that someone else holds look the same to the caller: all ones.
    if (port == nullptr) return 0xFF;
    switch (offset) {
        case kData: return read_register(*port, PPRDATA);
        case kStatus: return read_register(*port, PPRSTATUS);
        case kControl: return port->control;
        // find yields only offsets 0, 1, 2 and 0x402, so this is the extended control register.
        // After a write of 0x35, an ECP port reads back 0x35 and any other port 0xFF.
        default: return port->ecp ? port->ecr : 0xFF;
    }
}

void PpdevBus::write8(std::uint16_t address, std::uint8_t value) {
    unsigned offset = 0;
    Port* port = find(address, offset);
    if (port == nullptr) return;
    switch (offset) {
        case kData: write_register(*port, PPWDATA, value); break;
        case kStatus: break;  // status lines are inputs
        case kControl: write_control(*port, value); break;
        default:
            port->ecr = value;
            debug_note("ppdev: write of 0x%02x to the extended control register of %s dropped "
                       "(ppdev cannot reach it; the kernel keeps a claimed ECP port in PS/2 "
                       "byte mode)",
                       value, port->path.c_str());
            break;
    }
}

std::string PpdevBus::description() const {
    std::string text = "ppdev:";
    const char* separator = " ";
    for (const Port& port : ports_) {
        text += separator + port.path + " at " + hex_address(port.base);
        separator = ", ";
    }
    return text;
}

}  // namespace platform
