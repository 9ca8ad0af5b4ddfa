/*
 * Stands in for the Linux side of parallel port access, so that code using it can be tested
 * without hardware. KernelParport keeps device and proc files in a temporary directory and answers
 * open, ioctl, lock and close from memory; options() hands out the directories and the object
 * itself. A descriptor has to claim its port before other requests work, and a claim sleeps while
 * another holder has the port. One mutex guards the ports, descriptors and logs, and changed_
 * wakes sleeping claims and waiting tests. KernelIoPorts does the same for direct port
 * instructions, with permissions kept for each thread.
 */
#include "kernel_parport.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

KernelParport::KernelParport() {
    std::string pattern = (fs::temp_directory_path() / "kernel-parport-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real directory name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "proc");
}

KernelParport::~KernelParport() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void KernelParport::add_port_without_device(unsigned number, const std::string& base_addr) {
    const fs::path entry = root_ / "proc" / ("parport" + std::to_string(number));
    fs::create_directories(entry / "devices");
    std::ofstream(entry / "base-addr") << base_addr << "\n";
    std::ofstream(entry / "modes") << kSppModes << "\n";
    const std::lock_guard hold(lock_);
    // Indexing creates the port with its default state, so the port is known before anything
    // claims it.
    ports_[number];
    write_active(number);
}

// The lock is taken only after add_port_without_device has returned, because that method takes it
// too. The modes file is then overwritten, and the word TRISTATE in it decides whether the data
// lines can be read in reverse.
void KernelParport::add_port(unsigned number, const std::string& base_addr, const std::string& modes) {
    add_port_without_device(number, base_addr);
    std::ofstream(root_ / "proc" / ("parport" + std::to_string(number)) / "modes") << modes << "\n";
    std::ofstream(root_ / "dev" / ("parport" + std::to_string(number))).put('\0');
    const std::lock_guard hold(lock_);
    ports_[number].tristate = modes.find("TRISTATE") != std::string::npos;
}

void KernelParport::add_usb_printer(unsigned number) {
    fs::create_directories(root_ / "dev" / "usb");
    std::ofstream(root_ / "dev" / "usb" / ("lp" + std::to_string(number))).put('\0');
}

platform::PpdevOptions KernelParport::options() {
    platform::PpdevOptions options;
    options.dev_root = (root_ / "dev").string();
    options.proc_root = proc_root();
    // shared_from_this() needs an object already owned by a shared_ptr; on any other it throws.
    options.io = shared_from_this();
    return options;
}

std::string KernelParport::device(unsigned number) const {
    return (root_ / "dev" / ("parport" + std::to_string(number))).string();
}

// Copies the port's holder to its proc file, with "none" for a free port. Callers hold lock_ and
// call this after each change of kernel_holder, which keeps file and memory in step.
void KernelParport::write_active(unsigned number) {
    const Port& port = ports_[number];
    std::ofstream(root_ / "proc" / ("parport" + std::to_string(number)) / "devices" / "active")
        << (port.kernel_holder.empty() ? "none" : port.kernel_holder) << "\n";
}

std::string KernelParport::active(unsigned number) const {
    std::ifstream in(root_ / "proc" / ("parport" + std::to_string(number)) / "devices" / "active");
    std::string holder;
    in >> holder;
    return holder;
}

// Nobody is woken here, since a port that becomes held cannot let a sleeping claim go on.
void KernelParport::hold(unsigned number, const std::string& holder) {
    const std::lock_guard hold(lock_);
    ports_[number].kernel_holder = holder;
    write_active(number);
}

void KernelParport::let_go(unsigned number) {
    const std::lock_guard hold(lock_);
    ports_[number].kernel_holder.clear();
    write_active(number);
    // Wakes claims that sleep in ioctl, which then find the holder empty.
    changed_.notify_all();
}

// Arms a one-time takeover: the next claim that is not refused by claim_errors finds this holder
// in place, as if it had slipped in after the caller last looked at the port.
void KernelParport::take_before_next_claim(unsigned number, const std::string& holder) {
    const std::lock_guard hold(lock_);
    ports_[number].take_at_claim = holder;
}

void KernelParport::interrupt(unsigned number) {
    const std::lock_guard hold(lock_);
    // The flag stays set until a claim on a held port uses it up and fails with EINTR.
    ports_[number].interrupt = true;
    changed_.notify_all();
}

bool KernelParport::wait_until_no_claim_sleeps() {
    std::unique_lock hold(lock_);
    // Gives up after ten seconds and returns false, so a claim that never wakes fails the test and
    // does not hang it.
    return changed_.wait_for(hold, std::chrono::seconds(10), [this] { return sleeping_ == 0; });
}

bool KernelParport::wait_until_closed(int fd) {
    std::unique_lock hold(lock_);
    // Closed descriptors stay in closed_, so this also succeeds at once when the close came before
    // the wait.
    return changed_.wait_for(hold, std::chrono::seconds(10),
                             [this, fd] { return std::find(closed_.begin(), closed_.end(), fd) != closed_.end(); });
}

std::vector<int> KernelParport::closed_descriptors() const {
    const std::lock_guard hold(lock_);
    return closed_;
}

int KernelParport::open(const char* path, int) {
    const std::string name = fs::path(path).filename();
    const std::lock_guard hold(lock_);
    // Recorded before the error check, so attempts that fail are in the log as well.
    opened.push_back(name);
    if (const auto failure = open_errors.find(name); failure != open_errors.end()) {
        errno = failure->second;
        return -1;
    }
    // "parport" has seven letters, so for "parport12" the port number is read from "12".
    // Descriptors come from a counter and are not reused, which keeps the entries in closed_
    // unambiguous.
    devices_[next_fd_] = {name, static_cast<unsigned>(std::stoul(name.substr(7)))};
    return next_fd_++;
}

// The caller holds lock_. Freeing the port also wakes claims that other descriptors have sleeping
// on it.
int KernelParport::release(Device& device) {
    Port& port = ports_[device.number];
    device.claimed = false;
    port.kernel_holder.clear();
    write_active(device.number);
    changed_.notify_all();
    return 0;
}

int KernelParport::ioctl(int fd, unsigned long request, void* arg) {
    std::unique_lock hold(lock_);
    const auto found = devices_.find(fd);
    if (found == devices_.end()) {
        errno = EBADF;
        return -1;
    }
    Device& device = found->second;
    Port& port = ports_[device.number];
    // Stays -1 for requests that carry no input value. PPDATADIR passes an int and the two write
    // requests an unsigned char, so each is read through its own type.
    int value = -1;
    if (request == PPDATADIR) value = *static_cast<int*>(arg);
    if (request == PPWDATA || request == PPWCONTROL) value = *static_cast<unsigned char*>(arg);
    // Logged before any check, so refused requests appear in the log too.
    ioctls_.push_back({fd, request, value});

    if (request == PPCLAIM) {
        if (const auto failure = claim_errors.find(device.name); failure != claim_errors.end()) {
            errno = failure->second;
            return -1;
        }
        if (!port.take_at_claim.empty()) {
            port.kernel_holder = std::exchange(port.take_at_claim, {});
            write_active(device.number);
        }
        ++sleeping_;
        // The wait gives up lock_ while it sleeps, which is what lets let_go, interrupt or close
        // run on another thread.
        changed_.wait(hold, [&port] { return port.kernel_holder.empty() || port.interrupt; });
        --sleeping_;
        changed_.notify_all();
        // A free port is tested first, so a claim that is interrupted just as the port is let go
        // still succeeds.
        if (port.kernel_holder.empty()) {
            device.claimed = true;
            port.kernel_holder = "ppdev" + std::to_string(device.number);
            write_active(device.number);
            return 0;
        }
        port.interrupt = false;
        errno = EINTR;
        return -1;
    }
    // Covers every request but PPCLAIM, PPRELEASE included, and counts the attempt for the test.
    if (!device.claimed) {
        ++unclaimed_accesses;
        errno = EINVAL;  // ppdev: "claim the port first"
        return -1;
    }
    // Outside values reach the data lines only if the port is both switched to reverse and capable
    // of TRISTATE. In any other state PPRDATA returns the byte last written.
    const bool reads_lines = port.reverse && port.tristate;
    switch (request) {
        case PPRELEASE: return release(device);
        case PPWDATA: port.latch = static_cast<unsigned char>(value); return 0;
        case PPRDATA: *static_cast<unsigned char*>(arg) = reads_lines ? kPlayerDrives : port.latch; return 0;
        case PPRSTATUS: *static_cast<unsigned char*>(arg) = kStatus; return 0;
        // Only the low four bits are kept, so writing 0xEC reads back as 0x0C.
        case PPWCONTROL: port.control = static_cast<unsigned char>(value & 0x0F); return 0;
        case PPRCONTROL: *static_cast<unsigned char*>(arg) = port.control; return 0;
        case PPDATADIR: port.reverse = value != 0; return 0;  // without TRISTATE the port ignores it
        default: errno = ENOTTY; return -1;
    }
}

int KernelParport::close(int fd) {
    const std::lock_guard hold(lock_);
    const auto found = devices_.find(fd);
    if (found == devices_.end()) {
        errno = EBADF;
        return -1;
    }
    // Has to come before the erase, because release still uses the device entry.
    if (found->second.claimed) release(found->second);  // ppdev releases a claimed port on close
    locked.erase(fd);
    devices_.erase(found);
    closed_.push_back(fd);
    changed_.notify_all();
    return 0;
}

int KernelParport::lock(int fd, int command, struct flock* range) {
    const std::lock_guard hold(lock_);
    const auto found = devices_.find(fd);
    if (found == devices_.end()) {
        errno = EBADF;
        return -1;
    }
    // holders maps a device name to the process id of a simulated outside holder. Locks taken
    // through this object are kept in locked and do not conflict with each other.
    const auto holder = holders.find(found->second.name);
    if (command == F_GETLK) {
        if (holder != holders.end()) {
            range->l_type = F_WRLCK;
            range->l_pid = holder->second;
        } else {
            range->l_type = F_UNLCK;
        }
        return 0;
    }
    if (command == F_OFD_SETLK) {
        if (range->l_type != F_UNLCK && holder != holders.end()) {
            errno = EAGAIN;
            return -1;
        }
        if (range->l_type == F_UNLCK) {
            locked.erase(fd);
        } else {
            locked.insert(fd);
        }
    }
    return 0;
}

std::vector<Ioctl> KernelParport::take() {
    const std::lock_guard hold(lock_);
    // Returns the log and leaves it empty, so each call gives only the requests made since the
    // last one.
    return std::exchange(ioctls_, {});
}

// The returned function keeps a pointer to this object, which must outlive it. Permissions go to
// the calling thread alone, as with ioperm on Linux.
platform::Ioperm KernelIoPorts::ioperm() {
    return [this](unsigned long from, unsigned long count, int turn_on) {
        const std::lock_guard hold(lock);
        if (refuse != 0) {
            errno = refuse;
            return -1;
        }
        std::set<std::uint16_t>& mine = permissions[std::this_thread::get_id()];
        for (unsigned long port = from; port < from + count; ++port) {
            if (turn_on != 0) {
                mine.insert(static_cast<std::uint16_t>(port));
            } else {
                mine.erase(static_cast<std::uint16_t>(port));
            }
        }
        return 0;
    };
}

platform::PortInstructions KernelIoPorts::instructions() {
    // Called with lock held by both functions below. Every byte of the access needs its own
    // permission: two bytes at 0x378 need 0x378 and 0x379. A refused access is logged once, under
    // its first port.
    const auto allowed = [this](std::uint16_t port, unsigned bytes, bool write) {
        const std::set<std::uint16_t>& mine = permissions[std::this_thread::get_id()];
        const Instruction done{std::this_thread::get_id(), port, write};
        for (unsigned i = 0; i < bytes; ++i) {
            if (!mine.contains(static_cast<std::uint16_t>(port + i))) {
                faults.push_back(done);
                return false;
            }
        }
        executed.push_back(done);
        return true;
    };
    return {[this, allowed](std::uint16_t port, unsigned bytes) -> std::uint32_t {
                const std::lock_guard hold(lock);
                if (!allowed(port, bytes, false)) return 0xFFFFFFFF;
                std::uint32_t value = 0;
                // Runs from the highest port down, so the lowest port becomes the low byte: 0x34
                // followed by 0x12 reads as 0x1234. The write below splits a value in the same
                // order.
                for (unsigned i = bytes; i-- > 0;) {
                    value = (value << 8) | registers[static_cast<std::uint16_t>(port + i)];
                }
                return value;
            },
            [this, allowed](std::uint16_t port, unsigned bytes, std::uint32_t value) {
                const std::lock_guard hold(lock);
                if (!allowed(port, bytes, true)) return;
                for (unsigned i = 0; i < bytes; ++i) {
                    registers[static_cast<std::uint16_t>(port + i)] = static_cast<std::uint8_t>(value >> (8 * i));
                }
            }};
}

std::set<std::uint16_t> KernelIoPorts::permitted(std::thread::id thread) {
    const std::lock_guard hold(lock);
    // Returns a copy, which is empty for a thread that was never given a permission.
    return permissions[thread];
}

}  // namespace testing_support
