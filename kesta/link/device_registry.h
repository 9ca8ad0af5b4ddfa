#pragma once
// The handles the library handed out and has not taken back, of both player
// families: Y25_Open's FlashDevice records and the docking station's
// LegacyDevice records. Every export that takes a handle looks it up here
// before it reads the record, so a handle that was never handed out, one
// already closed, or one of the other family is refused without being
// touched. One registry lives in LibraryState; exports run on the host's threads and
// on the copies' worker threads, so it is locked.

#include <cstdint>
#include <mutex>
#include <unordered_map>

struct FlashDevice;
struct LegacyDevice;

namespace kesta::link {

class HandleRegistry {
public:
    void add(const FlashDevice* device) { add(device, Family::y25); }
    void add(const LegacyDevice* device) { add(device, Family::legacy); }
    // False when the handle was not live (nothing is taken out then).
    bool remove(const FlashDevice* device) { return remove(device, Family::y25); }
    bool remove(const LegacyDevice* device) { return remove(device, Family::legacy); }
    bool live(const FlashDevice* device) const { return live(device, Family::y25); }
    bool live(const LegacyDevice* device) const { return live(device, Family::legacy); }
    // A number no other registration of this process had; 0 for a device
    // that is not live. A record freed and a new one made at the same
    // address are two devices, so what is remembered about a device is kept
    // under this number.
    std::uint64_t registration(const FlashDevice* device) const;

    // Frees every record still live (both families' opens allocate them
    // with calloc) and empties the registry.
    void clear();

private:
    enum class Family { y25, legacy };
    void add(const void* handle, Family family);
    bool remove(const void* handle, Family family);
    bool live(const void* handle, Family family) const;

    struct Entry {
        Family family;
        std::uint64_t registration;
    };

    mutable std::mutex lock_;
    std::unordered_map<const void*, Entry> live_;
    // Counts on across clear(): a number is never handed out twice.
    std::uint64_t registrations_ = 0;
};

// The library's registry, for the Y25 family.
void register_device(const FlashDevice* device);
bool unregister_device(const FlashDevice* device);
bool is_live_device(const FlashDevice* device);
std::uint64_t registration_of(const FlashDevice* device);

// The library's one record of it, kept in LibraryState (defined there).
HandleRegistry& handles();

}  // namespace kesta::link
