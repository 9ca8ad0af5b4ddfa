#include "link/device_registry.h"

#include <mutex>
#include <unordered_set>

namespace kesta::link {
namespace {

// Exports run on the host's threads and on the copies' worker threads.
struct Registry {
    std::mutex lock;
    std::unordered_set<const FlashDevice*> live;
};

Registry& registry() {
    static Registry* instance = new Registry;  // outlives every static destructor that might close a device
    return *instance;
}

}  // namespace

void register_device(const FlashDevice* device) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.live.insert(device);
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
