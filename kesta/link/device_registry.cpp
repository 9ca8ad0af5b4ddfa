#include "link/device_registry.h"

#include <mutex>
#include <unordered_map>

namespace kesta::link {
namespace {

// Exports run on the host's threads and on the copies' worker threads.
struct Registry {
    std::mutex lock;
    // Each record with the number of its registration: a record freed and a
    // new one made at the same address are two devices.
    std::unordered_map<const FlashDevice*, std::uint64_t> live;
    std::uint64_t registrations = 0;
};

Registry& registry() {
    static Registry* instance = new Registry;  // outlives every static destructor that might close a device
    return *instance;
}

}  // namespace

void register_device(const FlashDevice* device) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.live[device] = ++r.registrations;
}

bool unregister_device(const FlashDevice* device) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.live.erase(device) != 0;
}

bool is_live_device(const FlashDevice* device) {
    if (device == nullptr) return false;
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.live.count(device) != 0;
}

}  // namespace kesta::link

namespace kesta::link {

std::uint64_t registration_of(const FlashDevice* device) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    const auto it = r.live.find(device);
    return it == r.live.end() ? 0 : it->second;
}

}  // namespace kesta::link
