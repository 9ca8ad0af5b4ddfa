#include "sim_bus.h"

#include "debug/debug_sink.h"
#include "nand_store.h"
#include "portio/file_claim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <exception>
#include <set>

namespace sim {
namespace {
constexpr std::uint16_t ecr_offset = 0x402;
}

SimBus::SimBus(platform::VirtualClock& clock) : clock_(clock) {
    if (const char* ns = std::getenv("KESTA_SIM_ACCESS_NS"); ns != nullptr && *ns != '\0') {
        access_ns_ = static_cast<std::uint32_t>(std::strtoul(ns, nullptr, 10));
    }
}

void SimBus::take_access_time() {
    // Time lost to the scheduler (a few ms at a time) is made up by the
    // accesses after it, so a command takes its accesses times N in all; a
    // longer pause is the caller's own (between commands) and is not.
    constexpr auto made_up = std::chrono::milliseconds(50);
    const auto now = std::chrono::steady_clock::now();
    if (now - access_deadline_ > made_up) access_deadline_ = now;
    access_deadline_ += std::chrono::nanoseconds(access_ns_);
    while (std::chrono::steady_clock::now() < access_deadline_) {
    }
}

ParallelPort& SimBus::add_port(std::uint16_t base, ParallelPortOptions options) {
    auto& slot = ports_[base];
    slot = std::make_unique<ParallelPort>(options);
    ports_changed();
    return *slot;
}

void SimBus::remove_port(std::uint16_t base) {
    ports_.erase(base);
    ports_changed();
}

void SimBus::ports_changed() {
    last_port_ = nullptr;
    std::set<std::uint16_t> claimed;
    ports_overlap_ = false;
    for (const auto& [base, port] : ports_) {
        for (std::uint16_t offset = 0; offset <= 2; ++offset) {
            ports_overlap_ |= !claimed.insert(static_cast<std::uint16_t>(base + offset)).second;
        }
        if (port->has_ecr()) ports_overlap_ |= !claimed.insert(static_cast<std::uint16_t>(base + ecr_offset)).second;
    }
}

ParallelPort* SimBus::port_at(std::uint16_t base) {
    const auto it = ports_.find(base);
    return it == ports_.end() ? nullptr : it->second.get();
}

bool SimBus::request_access(std::uint16_t first, unsigned) {
    const ParallelPort* port = port_at(first);
    return port == nullptr || !port->refuses_access();
}

platform::PortClaim SimBus::claim_port(std::uint16_t base) {
    ParallelPort* port = port_at(base);
    NandStore* medium = port != nullptr ? port->medium() : nullptr;
    if (medium == nullptr || medium->image_path() == nullptr) return {};
    const platform::FileClaimResult claim = medium->claim();
    if (claim.taken) return {};
    if (claim.error != 0) {
        platform::debug_note("cannot lock %s: %s; other programs are not kept off the player",
                             medium->image_path()->c_str(), std::strerror(claim.error));
        return {};
    }
    char where[16];
    std::snprintf(where, sizeof where, "0x%x", base);
    return platform::PortClaim::refused(std::string("port ") + where + " (" + *medium->image_path() + ") is in use" +
                                            platform::held_by(claim.holder),
                                        claim.holder);
}

void SimBus::release_port(std::uint16_t base) {
    ParallelPort* port = port_at(base);
    if (NandStore* medium = port != nullptr ? port->medium() : nullptr) medium->release();
}

SimBus::Target SimBus::look_up(std::uint16_t address) {
    // A handful of ports at most: a linear look is faster than anything clever.
    for (auto& [base, port] : ports_) {
        const std::uint16_t offset = static_cast<std::uint16_t>(address - base);
        if (offset <= 2) {
            if (!ports_overlap_) {
                last_port_ = port.get();
                last_base_ = base;
            }
            return {port.get(), offset};
        }
        if (offset == ecr_offset && port->has_ecr()) return {port.get(), offset};
    }
    return {};
}

// A device that cannot go on (its image file failed to read or write, or
// memory ran out) is pulled from its port, as a player whose power failed:
// the PC sees it vanish, never an exception through the bus.
void SimBus::pull_failed_device(ParallelPort& port, std::uint16_t base) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        platform::debug_note("emulated device at port 0x%x removed: %s", unsigned{base}, e.what());
    } catch (...) {
        platform::debug_note("emulated device at port 0x%x removed after an unknown failure", unsigned{base});
    }
    port.detach();
}

// Only the byte path of the port reached last is taken here, so that this
// part calls nothing but the way through the device, and that as its last
// step: it needs no registers saved and no failure handling.
std::uint8_t SimBus::read8(std::uint16_t port) {
    ++accesses_;
    if (access_ns_ != 0) take_access_time();
    const LineTiming timing{clock_.on_port_access()};
    const auto offset = static_cast<std::uint16_t>(port - last_base_);
    std::uint8_t value;
    if (last_port_ != nullptr && offset <= 2 && last_port_->read_byte_path(offset, timing, value)) return value;
    return read_through_device(port, timing);
}

void SimBus::write8(std::uint16_t port, std::uint8_t value) {
    ++accesses_;
    if (access_ns_ != 0) take_access_time();
    const LineTiming timing{clock_.on_port_access()};
    const auto offset = static_cast<std::uint16_t>(port - last_base_);
    if (last_port_ != nullptr && offset <= 2 && last_port_->write_byte_path(offset, value, timing)) return;
    write_through_device(port, value, timing);
}

std::uint8_t SimBus::read_through_device(std::uint16_t port, LineTiming timing) {
    const Target target = route(port);
    if (target.port == nullptr) return 0xFF;
    try {
        return target.port->read(target.offset, timing);
    } catch (...) {
        pull_failed_device(*target.port, static_cast<std::uint16_t>(port - target.offset));
        return target.port->read(target.offset, timing);
    }
}

void SimBus::write_through_device(std::uint16_t port, std::uint8_t value, LineTiming timing) {
    const Target target = route(port);
    if (target.port == nullptr) return;
    try {
        target.port->write(target.offset, value, timing);
    } catch (...) {
        pull_failed_device(*target.port, static_cast<std::uint16_t>(port - target.offset));
    }
}

}  // namespace sim
