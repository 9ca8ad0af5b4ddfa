#include "portio/ppdev_bus.h"

#include "debug/debug_sink.h"
#include "portio/file_claim.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

constexpr unsigned kData = 0;
constexpr unsigned kStatus = 1;
constexpr unsigned kControl = 2;
constexpr unsigned kEcr = 0x402;
constexpr std::uint8_t kReverse = 0x20;  // control bit 5: data lines are input
constexpr std::uint8_t kLines = 0x0F;    // control bits ppdev drives onto the port

template <typename Number>
bool parse_number(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc{} && stop == end && !text.empty();
}

// Numbers N of the /dev/parportN entries, in order.
std::vector<unsigned> find_devices(const std::string& dev_root) {
    std::vector<unsigned> numbers;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(dev_root, failure), end; !failure && it != end;
         it.increment(failure)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        if (name.starts_with("parport") && parse_number(name.substr(7), number)) {
            numbers.push_back(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// base-addr holds the I/O base and, on ports that have one, the base of the
// ECP register block ("888\t1912"); only the first one matters here.
bool read_base(const std::string& file, std::uint16_t& base) {
    std::ifstream in(file);
    std::string first;
    unsigned value = 0;
    if (!(in >> first) || !parse_number(first, value) || value > 0xFFFF - kEcr) return false;
    base = static_cast<std::uint16_t>(value);
    return true;
}

// modes is a comma-separated list such as "PCSPP,TRISTATE,COMPAT,ECP,DMA".
bool lists_ecp(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::istringstream modes(line);
    for (std::string mode; std::getline(modes, mode, ',');) {
        if (mode == "ECP") return true;
    }
    return false;
}

std::string open_failure(const std::string& path, int error) {
    std::string text = "cannot open " + path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) text += " (is the user in group lp?)";
    return text;
}

std::string claim_failure(const std::string& path, int error) {
    std::string text = "cannot claim " + path + ": " + std::strerror(error);
    if (error == EBUSY) text += " (another program is using the port)";
    return text;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

int PpdevIo::open(const char* path, int flags) { return ::open(path, flags); }
int PpdevIo::ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int PpdevIo::close(int fd) { return ::close(fd); }
int PpdevIo::lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

std::unique_ptr<PpdevBus> PpdevBus::open(const PpdevOptions& options, std::string& error) {
    std::unique_ptr<PpdevBus> bus(
        new PpdevBus(options.io ? options.io : std::make_shared<PpdevIo>()));
    std::vector<std::string> failures;

    const std::vector<unsigned> numbers = find_devices(options.dev_root);
    if (numbers.empty()) {
        failures.push_back("no " + options.dev_root +
                           "/parportN found (is the ppdev module loaded?)");
    }
    for (const unsigned number : numbers) {
        const std::string name = "parport" + std::to_string(number);
        const std::string path = options.dev_root + "/" + name;
        const std::string sysctl = options.proc_root + "/" + name;
        std::string failure = bus->claim(path, sysctl);
        if (!failure.empty()) failures.push_back(std::move(failure));
    }

    error.clear();
    for (const std::string& failure : failures) {
        debug_note("%s", failure.c_str());
        error += (error.empty() ? "" : "; ") + failure;
    }
    if (bus->ports_.empty()) return nullptr;
    return bus;
}

std::string PpdevBus::claim(const std::string& path, const std::string& sysctl) {
    Port port{path, -1, 0, lists_ecp(sysctl + "/modes")};
    if (!read_base(sysctl + "/base-addr", port.base)) {
        return "cannot read the base address of " + path + " from " + sysctl + "/base-addr";
    }
    port.fd = io_->open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (port.fd < 0) return open_failure(path, errno);
    // A port another process holds stays listed, unclaimed, so that a claim
    // on it can say who holds it and succeed once it is free.
    bool in_use = false;
    const PortClaim held = hold(port, in_use);
    if (!held.granted && !in_use) {
        io_->close(port.fd);
        return held.reason;
    }
    if (in_use) debug_note("%s", held.reason.c_str());
    ports_.push_back(std::move(port));
    return {};
}

PortClaim PpdevBus::hold(Port& port, bool& in_use) {
    in_use = false;
    if (port.held) return {};
    const LockCall lock = lock_call();
    // The kernel's claim waits for as long as another process holds the
    // port, so the device's lock, which refuses at once, is asked first.
    const FileClaimResult locked = take_file_claim(port.fd, ClaimMode::exclusive, lock);
    if (!locked.taken && locked.error == 0) {
        in_use = true;
        return PortClaim::refused("port " + hex(port.base) + " (" + port.path + ") is in use" + held_by(locked.holder),
                                  locked.holder);
    }
    if (!locked.taken) {
        debug_note("cannot lock %s: %s; other programs are not kept off the port", port.path.c_str(),
                   std::strerror(locked.error));
    }
    if (io_->ioctl(port.fd, PPCLAIM, nullptr) != 0) {
        const int claim_error = errno;
        if (locked.taken) drop_file_claim(port.fd, lock);
        return PortClaim::refused(claim_failure(port.path, claim_error));
    }
    port.held = true;
    port.locked = locked.taken;
    return {};
}

LockCall PpdevBus::lock_call() const {
    return [io = io_](int fd, int command, struct flock* range) { return io->lock(fd, command, range); };
}

void PpdevBus::let_go(Port& port) {
    if (!port.held) return;
    io_->ioctl(port.fd, PPRELEASE, nullptr);
    if (port.locked) drop_file_claim(port.fd, lock_call());
    port.held = false;
    port.locked = false;
}

PortClaim PpdevBus::claim_port(std::uint16_t base) {
    for (Port& port : ports_) {
        bool in_use = false;
        if (port.base == base) return hold(port, in_use);
    }
    return {};  // nothing there for anyone to hold
}

void PpdevBus::release_port(std::uint16_t base) {
    for (Port& port : ports_) {
        if (port.base == base) let_go(port);
    }
}

PpdevBus::~PpdevBus() {
    for (Port& port : ports_) {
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
            // A port given back (or busy when the bus opened) is taken again
            // by the next access, when nobody else holds it; while someone
            // does, it answers nothing.
            bool in_use = false;
            return hold(port, in_use).granted ? &port : nullptr;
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

void PpdevBus::write_control(Port& port, std::uint8_t value) {
    const bool reverse = (value & kReverse) != 0;
    if (reverse != ((port.control & kReverse) != 0)) {
        int direction = reverse ? 1 : 0;
        io_->ioctl(port.fd, PPDATADIR, &direction);
    }
    write_register(port, PPWCONTROL, value & kLines);
    port.control = value;
}

bool PpdevBus::request_access(std::uint16_t first, unsigned count) {
    if (count == 0 || count > kEcr + 1) return false;
    return std::any_of(ports_.begin(), ports_.end(), [first](const Port& port) { return port.base == first; });
}

std::uint8_t PpdevBus::read8(std::uint16_t address) {
    unsigned offset = 0;
    Port* port = find(address, offset);
    if (port == nullptr) return 0xFF;
    switch (offset) {
        case kData: return read_register(*port, PPRDATA);
        case kStatus: return read_register(*port, PPRSTATUS);
        case kControl: return port->control;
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
    char base[16];
    for (const Port& port : ports_) {
        std::snprintf(base, sizeof base, "0x%x", port.base);
        text += separator + port.path + " at " + base;
        separator = ", ";
    }
    return text;
}

}  // namespace platform
