/*
 * Keeps devices and short talks of this process from colliding on a port, and asks the bus to
 * settle it with other processes. Both kinds of user look in the held set before asking the bus,
 * under one lock. Only device claims enter that set; a short talk remembers its own claim in
 * `taken_`.
 */
#include "port/port_claims.h"

#include "debug/debug_sink.h"
#include "port/port_backend.h"

#include <unistd.h>

#include <cstdio>

namespace kesta::port {
namespace {

// Asks the bus for the claim unless this process's devices hold it already;
// the caller holds the records' lock.
platform::PortClaim ask_bus(platform::PortBus& ports, ClaimRecords& records, std::uint16_t base) {
    const platform::PortClaim claim = ports.claim_port(base);
    if (!claim.granted) {
        // Kept until the next refusal or a reset; a later granted claim does not clear it.
        records.last_refusal = claim.reason;
        platform::debug_note("%s", claim.reason.c_str());
    }
    return claim;
}

}  // namespace

bool claim_for_device(std::uint16_t base) {
    platform::PortBus& ports = bus();  // before the lock: the first use chooses the backend
    ClaimRecords& records = claim_records();
    const std::lock_guard hold(records.lock);
    if (records.held.contains(base)) {
        char text[96];
        std::snprintf(text, sizeof text, "port 0x%x is in use by a device this process (%ld) has open", base,
                      static_cast<long>(::getpid()));
        records.last_refusal = text;
        return false;
    }
    if (!ask_bus(ports, records, base).granted) return false;
    records.held.insert(base);
    return true;
}

void release_for_device(std::uint16_t base) {
    platform::PortBus& ports = bus();
    ClaimRecords& records = claim_records();
    const std::lock_guard hold(records.lock);
    // Only a base found in the set is given back, so a second release of the same port does
    // nothing.
    if (records.held.erase(base) != 0) ports.release_port(base);
}

std::string last_refusal() {
    ClaimRecords& records = claim_records();
    const std::lock_guard hold(records.lock);
    return records.last_refusal;
}

PortUse::PortUse(std::uint16_t base) : base_(base) {
    platform::PortBus& ports = bus();
    ClaimRecords& records = claim_records();
    const std::lock_guard hold(records.lock);
    if (records.held.contains(base)) {
        // `taken_` stays false, so the destructor leaves the claim with the open device.
        granted_ = true;
        return;
    }
    granted_ = taken_ = ask_bus(ports, records, base).granted;
}

PortUse::~PortUse() {
    if (taken_) bus().release_port(base_);
}

}  // namespace kesta::port
