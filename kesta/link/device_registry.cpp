/*
 * Keeps a locked map from handle address to family and registration number, which the functions at
 * the end reach through the library's one registry. A lookup compares the address alone and never
 * reads the record, so a stale pointer can be asked about.
 */
#include "link/device_registry.h"

#include <cstdlib>

namespace kesta::link {

void HandleRegistry::add(const void* handle, Family family) {
    const std::lock_guard guard(lock_);
    // Adding an address again replaces its family and number. The counter is raised before use, so
    // the first number is 1 and 0 stays free to mean not live.
    live_[handle] = Entry{family, ++registrations_};
}

bool HandleRegistry::remove(const void* handle, Family family) {
    const std::lock_guard guard(lock_);
    const auto it = live_.find(handle);
    if (it == live_.end() || it->second.family != family) return false;
    live_.erase(it);
    return true;
}

bool HandleRegistry::live(const void* handle, Family family) const {
    if (handle == nullptr) return false;
    const std::lock_guard guard(lock_);
    const auto it = live_.find(handle);
    return it != live_.end() && it->second.family == family;
}

std::uint64_t HandleRegistry::registration(const FlashDevice* device) const {
    if (device == nullptr) return 0;
    const std::lock_guard guard(lock_);
    const auto it = live_.find(device);
    return it != live_.end() && it->second.family == Family::y25 ? it->second.registration : 0;
}

void HandleRegistry::clear() {
    const std::lock_guard guard(lock_);
    // The map's keys stay behind as dangling addresses until the clear below, which runs under the
    // same lock.
    for (const auto& entry : live_) std::free(const_cast<void*>(entry.first));
    live_.clear();
}

void register_device(const FlashDevice* device) { handles().add(device); }
bool unregister_device(const FlashDevice* device) { return handles().remove(device); }
bool is_live_device(const FlashDevice* device) { return handles().live(device); }
std::uint64_t registration_of(const FlashDevice* device) { return handles().registration(device); }

}  // namespace kesta::link
