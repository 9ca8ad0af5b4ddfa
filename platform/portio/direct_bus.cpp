/*
 * Drives parallel ports with the processor's own port instructions after asking ioperm for a few
 * small ranges. open picks the ports, from the kernel's list or else from the caller's bases, and
 * grant records each range it wins in ranges_. An access goes through route, granted and
 * reach_from_this_thread before an instruction runs. Permissions belong to a thread, so grants_
 * and the thread_local thread_grants tell whether the calling thread has asked for what the bus
 * holds. Claims stand apart: an access does not check that its port was claimed.
 */
#include "portio/direct_bus.h"

#include "debug/debug_sink.h"
#include "portio/file_claim.h"
#include "portio/parport_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#define KESTA_X86_PORTS 1
#include <sys/io.h>
#endif

namespace platform {
namespace {

constexpr unsigned kRegisters = 3;  // data, status, control
constexpr unsigned kEcrOffset = 0x402;

// Marks of granted ranges, unique across buses (see DirectBus::grants_).
std::atomic<std::uint64_t> next_grants{1};
// The grants this thread's own permissions cover.
thread_local std::uint64_t thread_grants = 0;

#ifdef KESTA_X86_PORTS
PortInstructions real_instructions() {
    return {[](std::uint16_t port, unsigned bytes) -> std::uint32_t {
                if (bytes == 1) return inb(port);
                if (bytes == 2) return inw(port);
                return inl(port);
            },
            [](std::uint16_t port, unsigned bytes, std::uint32_t value) {
                if (bytes == 1) {
                    outb(static_cast<std::uint8_t>(value), port);
                } else if (bytes == 2) {
                    outw(static_cast<std::uint16_t>(value), port);
                } else {
                    outl(value, port);
                }
            }};
}
#endif

// The lockdown mode in force ("integrity", "confidentiality"), or "" when
// the kernel is not locked down or does not say. The file reads like
// "none [integrity] confidentiality".
std::string lockdown_mode(const std::string& file) {
    // In the sample line '[' is at 5 and ']' at 15, so substr(6, 9) gives "integrity". A file that
    // cannot be read leaves the line empty and counts as no lockdown.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return {};
    const std::string mode = line.substr(open + 1, close - open - 1);
    return mode == "none" ? std::string() : mode;
}

}  // namespace

DirectBus::DirectBus(const DirectOptions& options)
    : ioperm_(options.ioperm),
      instructions_(options.instructions),
      lock_dir_(options.lock_dir),
      proc_root_(options.proc_root),
      lockdown_file_(options.lockdown_file) {
#ifdef KESTA_X86_PORTS
    if (!ioperm_) ioperm_ = ::ioperm;
    if (!instructions_.in || !instructions_.out) instructions_ = real_instructions();
#endif
}

std::unique_ptr<DirectBus> DirectBus::open(const DirectOptions& options, std::string& error) {
    error.clear();
#ifndef KESTA_X86_PORTS
    (void)options;
    error = "direct port access is only available on x86";
    return nullptr;
#else
    std::unique_ptr<DirectBus> bus(new DirectBus(options));
    for (const ParportEntry& entry : list_parports(options.proc_root)) {
        if (entry.usb_adapter()) continue;  // nothing to reach with port instructions
        bus->ports_.push_back({entry.base, entry.ecr(), static_cast<int>(entry.number)});
    }
    // USB adapters were skipped above, so a list holding nothing else also falls back to
    // options.bases. Their number of -1 keeps claim_port from looking for a kernel holder.
    bus->listed_ = !bus->ports_.empty();
    if (!bus->listed_) {
        for (const std::uint16_t base : options.bases) {
            bus->ports_.push_back({base, static_cast<std::uint16_t>(base + kEcrOffset), -1});
        }
    }
    if (bus->ports_.empty()) {
        error = "direct port access: no port base given";
        return nullptr;
    }
    for (const Port& port : bus->ports_) {
        // The highest base let through is 0xFFFF - 0x402 = 0xFBFD. Beyond it the 16-bit cast above
        // wraps, 0xFC00 giving 0x0002, and this test stops the port before that ecr is used.
        error = port.base > 0xFFFF - kEcrOffset
                    ? "port base " + hex_address(port.base) + " leaves no room for its extended control register"
                    : bus->grant(port.base, kRegisters);
        if (error.empty() && port.ecr != 0) error = bus->grant(port.ecr, 1);
        if (!error.empty()) {
            debug_note("%s", error.c_str());
            return nullptr;  // the destructor gives back what was granted so far
        }
    }
    return bus;
#endif
}

std::string DirectBus::grant(unsigned first, unsigned count) {
    if (ioperm_(first, count, 1) != 0) {
        // Saved first, since building the text below may change errno.
        const int refusal = errno;
        std::string text = "ioperm " + hex_address(first) + ": " + std::strerror(refusal);
        const std::string lockdown = refusal == EPERM ? lockdown_mode(lockdown_file_) : std::string();
        if (!lockdown.empty()) {
            text += " (the kernel is locked down (" + lockdown +
                    "), which refuses direct port access even to root: use ppdev)";
        } else if (refusal == EPERM) {
            text += " (direct port access needs root or CAP_SYS_RAWIO)";
        } else if (refusal == ENOSYS) {
            text += " (this kernel was built without ioperm: use ppdev)";
        }
        return text;
    }
    const std::lock_guard hold(ranges_lock_);
    ranges_.push_back({first, count});
    // With the bus at mark 4 and 5 next, a thread marked 4 moves to 5, as it already had the rest.
    // A thread marked 3 stays there: marking it 5 would hide ranges it never asked for. Marks
    // start at 1, so a new thread's 0 matches only a bus with nothing granted.
    const std::uint64_t before = grants_.load();
    const std::uint64_t after = next_grants.fetch_add(1);
    grants_.store(after, std::memory_order_release);
    // This thread asked for the new range itself; others ask on their next access.
    if (thread_grants == before) thread_grants = after;
    return {};
}

// The usual case is one atomic compare without the lock. On a mismatch the thread asks for the
// whole list, since the mark does not tell which ranges are missing, and takes the new mark only
// once all were granted.
bool DirectBus::reach_from_this_thread() {
    if (thread_grants == grants_.load(std::memory_order_acquire)) return true;
    const std::lock_guard hold(ranges_lock_);
    for (const Range& range : ranges_) {
        if (ioperm_(range.first, range.count, 1) != 0) {
            debug_note("ioperm %s on a new thread: %s", hex_address(range.first).c_str(), std::strerror(errno));
            return false;  // asked again on the next access; meanwhile nothing is reached
        }
    }
    thread_grants = grants_.load();
    return true;
}

DirectBus::~DirectBus() {
    for (const auto& [base, fd] : lock_files_) ::close(fd);  // closing drops the claim
    // Other threads keep their permissions to the end: ioperm reaches only
    // the thread that calls it.
    for (const Range& range : ranges_) ioperm_(range.first, range.count, 0);
}

// Looks for a kernel-side holder first, then takes the lock file. Only a conflict refuses: when
// the file cannot be opened or locked for another reason, the result is the same as for a claim
// that succeeded.
PortClaim DirectBus::claim_port(std::uint16_t base) {
    // A repeated claim must stop here: opening the file again would make a second open file
    // description, whose lock conflicts with the one already held. Claims are not counted, so one
    // release_port ends them.
    if (lock_files_.contains(base)) return {};
    const auto port = std::find_if(ports_.begin(), ports_.end(), [base](const Port& p) { return p.base == base; });
    if (port != ports_.end() && port->number >= 0) {
        const std::string holder = active_holder(proc_root_, static_cast<unsigned>(port->number));
        if (!holder.empty()) {
            return PortClaim::refused("port " + hex_address(base) + " is in use by " + holder +
                                      " (direct access would run beside the kernel's driver; use ppdev)");
        }
    }
    const std::string path = lock_dir_ + "/kesta-port-" + hex_address(base) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        debug_note("cannot open the lock file %s: %s; other programs are not kept off port %s", path.c_str(),
                   std::strerror(errno), hex_address(base).c_str());
        return {};
    }
    const FileClaimResult locked = take_file_claim(fd, ClaimMode::exclusive);
    if (!locked.taken) {
        ::close(fd);
        if (locked.error != 0) {
            debug_note("cannot lock %s: %s; other programs are not kept off port %s", path.c_str(),
                       std::strerror(locked.error), hex_address(base).c_str());
            return {};
        }
        return PortClaim::refused("port " + hex_address(base) + " is in use" + held_by(locked.holder) +
                                      " (lock file " + path + ")",
                                  locked.holder);
    }
    lock_files_.emplace(base, fd);
    return {};
}

// Closing the only descriptor of that open file drops its lock. A base claimed without a lock file
// has no entry here and is ignored.
void DirectBus::release_port(std::uint16_t base) {
    const auto held = lock_files_.find(base);
    if (held == lock_files_.end()) return;
    ::close(held->second);
    lock_files_.erase(held);
}

std::vector<std::uint16_t> DirectBus::listed_ports() const {
    std::vector<std::uint16_t> bases;
    if (listed_) {
        for (const Port& port : ports_) bases.push_back(port.base);
    }
    return bases;
}

// With base 0xD000 and ecr 0xD102, address 0xD402 becomes 0xD102 and 0xD000 stays as it is. Ports
// from options.bases have their ecr at base + 0x402 already, so nothing changes for them.
std::uint16_t DirectBus::route(std::uint16_t address) const {
    for (const Port& port : ports_) {
        if (port.ecr != 0 && unsigned{address} == unsigned{port.base} + kEcrOffset) return port.ecr;
    }
    return address;
}

// The whole access must fit in one range. With 0x378 and count 3, 16 bits at 0x379 end at 0x37B
// and pass, while 32 bits at 0x378 would end at 0x37C and do not.
bool DirectBus::granted(std::uint16_t port, unsigned width) {
    const std::lock_guard hold(ranges_lock_);
    for (const Range& range : ranges_) {
        if (port >= range.first && port + width <= range.first + range.count) return true;
    }
    return false;
}

// The range test comes first because reach_from_this_thread obtains granted ranges alone. A thread
// refused its permissions reads all ones too, the same as for a port outside the ranges.
template <typename Value>
Value DirectBus::read(std::uint16_t port) {
    const std::uint16_t real = route(port);
    if (!granted(real, sizeof(Value))) return std::numeric_limits<Value>::max();
    if (!reach_from_this_thread()) return std::numeric_limits<Value>::max();
    return static_cast<Value>(instructions_.in(real, sizeof(Value)));
}

template <typename Value>
void DirectBus::write(std::uint16_t port, Value value) {
    const std::uint16_t real = route(port);
    if (!granted(real, sizeof(Value))) return;
    if (!reach_from_this_thread()) return;
    instructions_.out(real, sizeof(Value), value);
}

// From 0x378 a count of 0x403 just reaches the register at 0x77A, while 0x402 stops short of it.
// In hold, granted lets go of ranges_lock_ before grant takes it, as the mutex is not recursive.
bool DirectBus::request_access(std::uint16_t first, unsigned count) {
    const auto hold = [this](unsigned from, unsigned span) {
        if (granted(static_cast<std::uint16_t>(from), span)) return true;
        const std::string refusal = grant(from, span);
        if (!refusal.empty()) debug_note("%s", refusal.c_str());
        return refusal.empty();
    };
    if (count == 0 || unsigned{first} + count > 0x10000) return false;
    bool held = hold(first, std::min(count, kRegisters));
    if (held && count > kEcrOffset) {
        const std::uint16_t ecr = route(static_cast<std::uint16_t>(first + kEcrOffset));
        // For a listed port without an ECR, route returns base + 0x402 unchanged, and asking for
        // that would open an address outside the port. Such a request still succeeds on its
        // registers alone.
        const bool listed_without_ecr =
            std::any_of(ports_.begin(), ports_.end(), [first](const Port& p) { return p.base == first && p.ecr == 0; });
        if (!listed_without_ecr) held = hold(ecr, 1);
    }
    return held;
}

std::uint8_t DirectBus::read8(std::uint16_t port) { return read<std::uint8_t>(port); }
void DirectBus::write8(std::uint16_t port, std::uint8_t value) { write(port, value); }
std::uint16_t DirectBus::read16(std::uint16_t port) { return read<std::uint16_t>(port); }
void DirectBus::write16(std::uint16_t port, std::uint16_t value) { write(port, value); }
std::uint32_t DirectBus::read32(std::uint16_t port) { return read<std::uint32_t>(port); }
void DirectBus::write32(std::uint16_t port, std::uint32_t value) { write(port, value); }

// Shows the ports chosen in open; ranges added later through request_access do not appear.
std::string DirectBus::description() const {
    std::string text = "direct:";
    const char* separator = " ";
    for (const Port& port : ports_) {
        text += separator + hex_address(port.base);
        separator = ", ";
    }
    return text;
}

}  // namespace platform
