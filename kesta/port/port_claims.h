#pragma once
// One user of a port at a time. A device open holds the claim on its port
// (PortBus::claim_port) until it is closed, so a second process, or a second
// open in this one, is refused at once with ERR_PORT_IN_USE instead of
// interleaving its register accesses with the first and losing files. Short
// talks with a port outside an open device (detection, the port probe) hold
// the claim only while they run.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace kesta::port {

// Kept in the library's state (library_state.h); emptied with the backend,
// whose bus held the claims.
struct ClaimRecords {
    std::mutex lock;
    std::set<std::uint16_t> held;  // bases an open device of this process holds
    std::string last_refusal;      // why the last claim was refused, for a person

    void reset() {
        const std::lock_guard hold(lock);
        held.clear();
        last_refusal.clear();
    }
};

// For a device being opened on `base`: false, with the reason kept for
// last_refusal(), when this process has a device open there already or the
// bus refuses (another process holds the port).
bool claim_for_device(std::uint16_t base);
void release_for_device(std::uint16_t base);

// "port 0x378 (/path/player.kimg) is in use by process 1234"; empty before
// any refusal.
std::string last_refusal();

// A short talk with one port: the claim is taken for the talk's length
// unless an open device of this process already holds it.
class PortUse {
public:
    explicit PortUse(std::uint16_t base);
    ~PortUse();
    PortUse(const PortUse&) = delete;
    PortUse& operator=(const PortUse&) = delete;

    bool granted() const { return granted_; }

private:
    std::uint16_t base_;
    bool granted_ = false;
    bool taken_ = false;  // this use took the claim and gives it back
};

// The library's one record of it, kept in LibraryState (defined there).
ClaimRecords& claim_records();
// kesta_ext_port_in_use_reason's answer, rewritten by each call.
std::string& refusal_text();

}  // namespace kesta::port
