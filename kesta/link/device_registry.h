#pragma once
// The device records Y25_Open handed out and Y25_Close has not taken back.
// Every export that takes a device looks its pointer up here before it reads
// the record, so a handle that was never handed out, one already closed, or
// a handle of the older player's family is refused without being touched.

#include "link/flash_device.h"

#include <cstdint>

namespace kesta::link {

void register_device(const FlashDevice* device);
// False when the device was not live (nothing is freed then).
bool unregister_device(const FlashDevice* device);
bool is_live_device(const FlashDevice* device);
// A number no other registration of this process had; 0 for a device that is
// not live. What is remembered about a device is kept under this number.
std::uint64_t registration_of(const FlashDevice* device);

}  // namespace kesta::link
