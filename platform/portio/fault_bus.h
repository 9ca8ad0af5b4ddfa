#pragma once
// A PortBus that passes every access through to another bus and spoils the
// ones a plan names: the way to see what the library does when the wire or
// the player misbehaves, on any backend. Accesses are counted from 1 over the
// life of the bus, whatever their width; a fault "at n" hits access n.

#include "portio/port_bus.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

struct FaultPlan {
    // Failed accesses: a read gives `fail_value` (in every byte lane) without
    // reaching the device, a write does not happen.
    std::set<std::uint64_t> fail_at;
    std::uint8_t fail_value = 0xFF;
    // Flipped bits: the value read or written at n has `flip_mask` XORed in;
    // a mask of 0 flips one bit drawn from the seed.
    std::set<std::uint64_t> flip_at;
    std::uint8_t flip_mask = 0;
    // Dropped writes: the first write at or after n does not happen.
    std::set<std::uint64_t> drop_at;
    // From access n on, for `stall_for` accesses (0: for good), the device
    // hears nothing and every read gives the value last read at that address:
    // the status stops changing.
    std::uint64_t stall_at = never;
    std::uint64_t stall_for = 0;
    // Every device is gone after this many accesses, as after a power cut:
    // writes vanish and reads give all ones, for good.
    std::uint64_t remove_after = never;
    // On average one access in `random_one_in` fails, flips or is dropped,
    // drawn from `seed`; 0 leaves chance out.
    std::uint64_t random_one_in = 0;
    std::uint64_t seed = 0;
    // Every claim on a port is refused as though this process held it
    // (0: claims go to the backend).
    std::uint64_t refuse_claim = 0;
};

// Reads "seed=7,remove_after=120000,fail_at=5,fail_at=9,fail_value=0x00";
// returns why the text is no plan, or nothing. Options are those of
// FaultPlan, by the same names; numbers may be decimal or 0x-hex.
std::string parse_fault_plan(const std::string& text, FaultPlan& plan);
// The options the parser knows, one per line with what each does.
const char* fault_plan_help();

class FaultBus final : public PortBus {
public:
    FaultBus(std::unique_ptr<PortBus> inner, FaultPlan plan);

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t read16(std::uint16_t port) override;
    void write16(std::uint16_t port, std::uint16_t value) override;
    std::uint32_t read32(std::uint16_t port) override;
    void write32(std::uint16_t port, std::uint32_t value) override;
    // Access is the backend's to grant; the faults act on the accesses that follow.
    bool request_access(std::uint16_t first, unsigned count) override { return inner_->request_access(first, count); }
    // Refused when the plan says so, else the backend's to grant.
    PortClaim claim_port(std::uint16_t base) override;
    void release_port(std::uint16_t base) override { inner_->release_port(base); }
    std::vector<std::uint16_t> listed_ports() const override { return inner_->listed_ports(); }

    // A new plan, counted from the next access as access 1.
    void replace_plan(FaultPlan plan);
    std::uint64_t accesses() const { return accesses_; }
    // Faults that actually changed an access.
    std::uint64_t faults() const { return faults_; }
    PortBus& inner() { return *inner_; }

private:
    enum class Fate { pass, fail, flip, drop, stall, gone };

    Fate fate_of(bool write);
    template <typename Value>
    Value read(std::uint16_t port);
    template <typename Value>
    void write(std::uint16_t port, Value value);
    std::uint8_t flip_mask();

    std::unique_ptr<PortBus> inner_;
    FaultPlan plan_;
    std::mt19937_64 random_;
    std::uint64_t accesses_ = 0;
    std::uint64_t faults_ = 0;
    std::uint64_t pending_drops_ = 0;
    std::array<std::uint8_t, 0x10000> last_read_{};
};

}  // namespace platform
