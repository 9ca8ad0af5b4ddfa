/*
 * Keeps a single copy of block 0 in the library-wide records, tagged with its device and the tick
 * at which it was stored. A lookup gives it out only while the device is live, is the tagged one
 * and the copy is young enough.
 */
#include "legacy/held_directory.h"

#include "legacy/legacy_state.h"
#include "port/port_backend.h"

#include <memory>

namespace kesta::legacy {

const LegacyDirectory* held_directory(const LegacyDevice* device) {
    const HeldDirectory& held = records().held_directory;
    if (held.device == nullptr || held.device != device || !is_live(device) || !held.stored) return nullptr;
    if (port::clock().tick_ms() - held.tick_ms > held_directory_ms) return nullptr;
    return held.stored.get();
}

void hold_directory(const LegacyDevice* device, const LegacyDirectory& stored) {
    HeldDirectory& held = records().held_directory;
    if (!held.stored) held.stored.reset(new (std::nothrow) LegacyDirectory);
    if (!held.stored) return;
    *held.stored = stored;
    held.device = device;
    held.tick_ms = port::clock().tick_ms();
}

// Clearing the tag alone makes the next lookup miss; the buffer stays allocated for the next hold.
void forget_held_directory() { records().held_directory.device = nullptr; }

}  // namespace kesta::legacy
