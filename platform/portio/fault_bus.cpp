/*
 * Spoils chosen accesses on their way to another bus, following a plan that can be read from text.
 * Each read or write first asks fate_of, which counts the access and settles on one fate; the
 * access is then forwarded, altered or answered without the inner bus. The counter, pending drops,
 * random generator and table of last read bytes carry over from one access to the next, so the
 * order of calls decides which access is hit. With the same seed, plan and sequence of accesses,
 * the same faults come back.
 */
#include "portio/fault_bus.h"

#include "portio/file_claim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// One row of the option table. The parser checks `largest` before calling `set`, so the casts to a
// byte in the rows below cannot cut a value short.
struct FaultOption {
    std::string_view name;
    std::uint64_t largest;
    void (*set)(FaultPlan& plan, std::uint64_t value);
};

constexpr std::uint64_t any = never;

// Options that insert add up when repeated, the others overwrite: "fail_at=5,fail_at=9" keeps both
// numbers, "seed=1,seed=2" leaves 2.
constexpr FaultOption fault_options[] = {
    {"seed", any, [](FaultPlan& p, std::uint64_t v) { p.seed = v; }},
    {"fail_at", any, [](FaultPlan& p, std::uint64_t v) { p.fail_at.insert(v); }},
    {"fail_value", 0xFF, [](FaultPlan& p, std::uint64_t v) { p.fail_value = static_cast<std::uint8_t>(v); }},
    {"flip_at", any, [](FaultPlan& p, std::uint64_t v) { p.flip_at.insert(v); }},
    {"flip_mask", 0xFF, [](FaultPlan& p, std::uint64_t v) { p.flip_mask = static_cast<std::uint8_t>(v); }},
    {"drop_at", any, [](FaultPlan& p, std::uint64_t v) { p.drop_at.insert(v); }},
    {"stall_at", any, [](FaultPlan& p, std::uint64_t v) { p.stall_at = v; }},
    {"stall_for", any, [](FaultPlan& p, std::uint64_t v) { p.stall_for = v; }},
    {"remove_after", any, [](FaultPlan& p, std::uint64_t v) { p.remove_after = v; }},
    {"random_one_in", any, [](FaultPlan& p, std::uint64_t v) { p.random_one_in = v; }},
    {"refuse_claim", any, [](FaultPlan& p, std::uint64_t v) { p.refuse_claim = v; }},
};

// A leading sign is refused because strtoull would turn "-1" into the largest value. Base 0 also
// reads a leading 0 as octal, so "010" is 8. errno is cleared first, as strtoull sets it on
// overflow but never resets it.
bool parse_number(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

template <typename Value>
Value every_lane(std::uint8_t byte) {
    Value value = 0;
    for (std::size_t lane = 0; lane < sizeof(Value); ++lane) value = static_cast<Value>(value | (Value{byte} << (8 * lane)));
    return value;
}

}  // namespace

// Options are applied as they are read, on top of what the plan already holds. An error therefore
// leaves the earlier ones in place: "seed=7,bogus=1" is refused with the seed set to 7.
std::string parse_fault_plan(const std::string& text, FaultPlan& plan) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string option = text.substr(start, end - start);
        start = end + 1;
        if (option.empty()) continue;
        const std::size_t equals = option.find('=');
        const std::string name = option.substr(0, equals);
        const FaultOption* known = nullptr;
        for (const FaultOption& candidate : fault_options) {
            if (candidate.name == name) known = &candidate;
        }
        if (known == nullptr) return "unknown fault option '" + name + "' (" + fault_plan_help() + ")";
        std::uint64_t value = 0;
        if (equals == std::string::npos || !parse_number(option.substr(equals + 1), value) || value > known->largest) {
            return "fault option '" + option + "' needs a number" + (known->largest == 0xFF ? " up to 0xff" : "");
        }
        known->set(plan, value);
    }
    return {};
}

const char* fault_plan_help() {
    return "seed, fail_at, fail_value, flip_at, flip_mask, drop_at, stall_at, stall_for, remove_after, "
           "random_one_in, refuse_claim";
}

FaultBus::FaultBus(std::unique_ptr<PortBus> inner, FaultPlan plan)
    : inner_(std::move(inner)), plan_(std::move(plan)), random_(plan_.seed) {
    // A stall that begins before an address was ever read answers all ones.
    last_read_.fill(0xFF);
}

// The fault count and the last read bytes are kept; only the plan, its random sequence and the
// numbering start afresh.
void FaultBus::replace_plan(FaultPlan plan) {
    plan_ = std::move(plan);
    random_.seed(plan_.seed);
    accesses_ = 0;
    pending_drops_ = 0;
}

// The first match wins, in the order gone, stall, fail, flip, drop, chance. With remove_after=3
// access 3 can still pass and 4 is gone. With stall_at=10 and stall_for=5, accesses 10 to 14 stall
// and 15 does not, since 15 - 10 is no longer below 5.
FaultBus::Fate FaultBus::fate_of(bool write) {
    const std::uint64_t n = ++accesses_;
    if (n > plan_.remove_after) return Fate::gone;
    if (n >= plan_.stall_at && (plan_.stall_for == 0 || n - plan_.stall_at < plan_.stall_for)) return Fate::stall;
    if (plan_.fail_at.count(n) != 0) return Fate::fail;
    if (plan_.flip_at.count(n) != 0) return Fate::flip;
    // A drop that falls on a read waits for a write: with drop_at=8, reads at 8 and 9 and a write
    // at 10, the write is lost.
    if (plan_.drop_at.count(n) != 0) ++pending_drops_;
    if (write && pending_drops_ != 0) {
        --pending_drops_;
        return Fate::drop;
    }
    // Reads cannot be dropped, so two in three of their chance faults are failures and one is a
    // flip.
    if (plan_.random_one_in != 0 && random_() % plan_.random_one_in == 0) {
        switch (random_() % 3) {
            case 0: return Fate::fail;
            case 1: return Fate::flip;
            default: return write ? Fate::drop : Fate::fail;
        }
    }
    return Fate::pass;
}

PortClaim FaultBus::claim_port(std::uint16_t base) {
    if (plan_.refuse_claim == 0) return inner_->claim_port(base);
    char port[16];
    std::snprintf(port, sizeof port, "0x%x", base);
    const long holder = static_cast<long>(plan_.refuse_claim);
    return PortClaim::refused(std::string("port ") + port + " is in use" + held_by(holder), holder);
}

// The mask covers one byte and is repeated in each lane: 0x04 on a 16-bit value flips 0x0404.
std::uint8_t FaultBus::flip_mask() {
    return plan_.flip_mask != 0 ? plan_.flip_mask : static_cast<std::uint8_t>(1u << (random_() % 8));
}

// Only values fetched from the inner bus enter last_read_, after any flip, so a stall repeats what
// the caller last got from there. Lanes are little-endian: 0x1234 read at 0x378 stores 0x34 there
// and 0x12 at 0x379.
template <typename Value>
Value FaultBus::read(std::uint16_t port) {
    const Fate fate = fate_of(false);
    if (fate != Fate::pass) ++faults_;
    Value value = 0;
    switch (fate) {
        case Fate::fail: return every_lane<Value>(plan_.fail_value);
        case Fate::gone: return every_lane<Value>(0xFF);
        case Fate::stall:
            for (std::size_t lane = 0; lane < sizeof(Value); ++lane) {
                const std::uint8_t byte = last_read_[static_cast<std::uint16_t>(port + lane)];
                value = static_cast<Value>(value | (Value{byte} << (8 * lane)));
            }
            return value;
        default: break;
    }
    if constexpr (sizeof(Value) == 1) value = inner_->read8(port);
    else if constexpr (sizeof(Value) == 2) value = inner_->read16(port);
    else value = inner_->read32(port);
    if (fate == Fate::flip) value = static_cast<Value>(value ^ every_lane<Value>(flip_mask()));
    for (std::size_t lane = 0; lane < sizeof(Value); ++lane) {
        last_read_[static_cast<std::uint16_t>(port + lane)] = static_cast<std::uint8_t>(value >> (8 * lane));
    }
    return value;
}

// A flipped write still goes out, with its value changed. Writes leave last_read_ alone, so a
// stalled address repeats what was read there, not what was written.
template <typename Value>
void FaultBus::write(std::uint16_t port, Value value) {
    const Fate fate = fate_of(true);
    if (fate != Fate::pass) ++faults_;
    if (fate == Fate::flip) value = static_cast<Value>(value ^ every_lane<Value>(flip_mask()));
    else if (fate != Fate::pass) return;
    if constexpr (sizeof(Value) == 1) inner_->write8(port, value);
    else if constexpr (sizeof(Value) == 2) inner_->write16(port, value);
    else inner_->write32(port, value);
}

std::uint8_t FaultBus::read8(std::uint16_t port) { return read<std::uint8_t>(port); }
void FaultBus::write8(std::uint16_t port, std::uint8_t value) { write(port, value); }
std::uint16_t FaultBus::read16(std::uint16_t port) { return read<std::uint16_t>(port); }
void FaultBus::write16(std::uint16_t port, std::uint16_t value) { write(port, value); }
std::uint32_t FaultBus::read32(std::uint16_t port) { return read<std::uint32_t>(port); }
void FaultBus::write32(std::uint16_t port, std::uint32_t value) { write(port, value); }

}  // namespace platform
