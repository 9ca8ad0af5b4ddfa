#include "link/device_registry.h"

#include <cstdlib>

namespace kesta::link {

void HandleRegistry::add(const void* handle, Family family) {
    const std::lock_guard guard(lock_);
    live_.emplace(handle, family);
}

bool HandleRegistry::remove(const void* handle, Family family) {
    const std::lock_guard guard(lock_);
    const auto it = live_.find(handle);
    if (it == live_.end() || it->second != family) return false;
    live_.erase(it);
    return true;
}

bool HandleRegistry::live(const void* handle, Family family) const {
    if (handle == nullptr) return false;
    const std::lock_guard guard(lock_);
    const auto it = live_.find(handle);
    return it != live_.end() && it->second == family;
}

void HandleRegistry::clear() {
    const std::lock_guard guard(lock_);
    for (const auto& entry : live_) std::free(const_cast<void*>(entry.first));
    live_.clear();
}

void register_device(const FlashDevice* device) { handles().add(device); }
bool unregister_device(const FlashDevice* device) { return handles().remove(device); }
bool is_live_device(const FlashDevice* device) { return handles().live(device); }

}  // namespace kesta::link
