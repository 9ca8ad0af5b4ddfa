#include "portio/direct_bus.h"

#include "debug/debug_sink.h"
#include "portio/file_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#define KESTA_X86_PORTS 1
#include <sys/io.h>
#endif

namespace platform {
namespace {

constexpr unsigned kRegisters = 3;  // data, status, control
constexpr unsigned kEcrOffset = 0x402;

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

template <typename Value>
Value port_in(std::uint16_t port) {
#ifdef KESTA_X86_PORTS
    if constexpr (sizeof(Value) == 1) return inb(port);
    else if constexpr (sizeof(Value) == 2) return inw(port);
    else return inl(port);
#else
    (void)port;  // no DirectBus exists off x86: open() refuses
    return std::numeric_limits<Value>::max();
#endif
}

template <typename Value>
void port_out(std::uint16_t port, Value value) {
#ifdef KESTA_X86_PORTS
    if constexpr (sizeof(Value) == 1) outb(value, port);
    else if constexpr (sizeof(Value) == 2) outw(value, port);
    else outl(value, port);
#else
    (void)port;
    (void)value;
#endif
}

}  // namespace

std::unique_ptr<DirectBus> DirectBus::open(const DirectOptions& options, std::string& error) {
    error.clear();
#ifndef KESTA_X86_PORTS
    (void)options;
    error = "direct port access is only available on x86";
    return nullptr;
#else
    if (options.bases.empty()) {
        error = "direct port access: no port base given";
        return nullptr;
    }
    std::unique_ptr<DirectBus> bus(
        new DirectBus(options.ioperm ? options.ioperm : Ioperm(::ioperm), options.lock_dir));
    for (const std::uint16_t base : options.bases) {
        error = base > 0xFFFF - kEcrOffset
                    ? "port base " + hex(base) + " leaves no room for its extended control register"
                    : bus->grant(base, kRegisters);
        if (error.empty()) error = bus->grant(base + kEcrOffset, 1);
        if (!error.empty()) {
            debug_note("%s", error.c_str());
            return nullptr;  // the destructor gives back what was granted so far
        }
        bus->bases_.push_back(base);
    }
    return bus;
#endif
}

std::string DirectBus::grant(unsigned first, unsigned count) {
    if (ioperm_(first, count, 1) != 0) {
        const int refusal = errno;
        std::string text = "ioperm " + hex(first) + ": " + std::strerror(refusal);
        if (refusal == EPERM) text += " (direct port access needs root or CAP_SYS_RAWIO)";
        return text;
    }
    ranges_.push_back({first, count});
    return {};
}

DirectBus::~DirectBus() {
    for (const auto& [base, fd] : lock_files_) ::close(fd);  // closing drops the claim
    for (const Range& range : ranges_) ioperm_(range.first, range.count, 0);
}

PortClaim DirectBus::claim_port(std::uint16_t base) {
    if (lock_files_.contains(base)) return {};
    const std::string path = lock_dir_ + "/kesta-port-" + hex(base) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        debug_note("cannot open the lock file %s: %s; other programs are not kept off port %s", path.c_str(),
                   std::strerror(errno), hex(base).c_str());
        return {};
    }
    const FileClaimResult locked = take_file_claim(fd, ClaimMode::exclusive);
    if (!locked.taken) {
        ::close(fd);
        if (locked.error != 0) {
            debug_note("cannot lock %s: %s; other programs are not kept off port %s", path.c_str(),
                       std::strerror(locked.error), hex(base).c_str());
            return {};
        }
        return PortClaim::refused("port " + hex(base) + " is in use" + held_by(locked.holder) + " (lock file " +
                                      path + ")",
                                  locked.holder);
    }
    lock_files_.emplace(base, fd);
    return {};
}

void DirectBus::release_port(std::uint16_t base) {
    const auto held = lock_files_.find(base);
    if (held == lock_files_.end()) return;
    ::close(held->second);
    lock_files_.erase(held);
}

bool DirectBus::granted(std::uint16_t port, unsigned width) const {
    for (const Range& range : ranges_) {
        if (port >= range.first && port + width <= range.first + range.count) return true;
    }
    return false;
}

template <typename Value>
Value DirectBus::read(std::uint16_t port) {
    return granted(port, sizeof(Value)) ? port_in<Value>(port) : std::numeric_limits<Value>::max();
}

template <typename Value>
void DirectBus::write(std::uint16_t port, Value value) {
    if (granted(port, sizeof(Value))) port_out(port, value);
}

bool DirectBus::request_access(std::uint16_t first, unsigned count) {
    const auto hold = [this](unsigned from, unsigned span) {
        if (granted(static_cast<std::uint16_t>(from), span)) return true;
        const std::string refusal = grant(from, span);
        if (!refusal.empty()) debug_note("%s", refusal.c_str());
        return refusal.empty();
    };
    if (count == 0 || unsigned{first} + count > 0x10000) return false;
    bool held = hold(first, std::min(count, kRegisters));
    if (held && count > kEcrOffset) held = hold(first + kEcrOffset, 1);
    return held;
}

std::uint8_t DirectBus::read8(std::uint16_t port) { return read<std::uint8_t>(port); }
void DirectBus::write8(std::uint16_t port, std::uint8_t value) { write(port, value); }
std::uint16_t DirectBus::read16(std::uint16_t port) { return read<std::uint16_t>(port); }
void DirectBus::write16(std::uint16_t port, std::uint16_t value) { write(port, value); }
std::uint32_t DirectBus::read32(std::uint16_t port) { return read<std::uint32_t>(port); }
void DirectBus::write32(std::uint16_t port, std::uint32_t value) { write(port, value); }

std::string DirectBus::description() const {
    std::string text = "direct:";
    const char* separator = " ";
    for (const std::uint16_t base : bases_) {
        text += separator + hex(base);
        separator = ", ";
    }
    return text;
}

}  // namespace platform
