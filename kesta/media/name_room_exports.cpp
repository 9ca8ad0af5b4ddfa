// What a host needs to name files the way the players keep them: the room a
// name has on a device, and where a UTF-8 text may be cut.
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "link/device_check.h"
#include "media/file_layout.h"
#include "text/utf8.h"

using namespace kesta;

KESTA_API uint32_t kesta_ext_name_room(FlashDevice* device) {
    return link::guarded(__func__, device, 0u, [&]() -> uint32_t {
        return link::device_given(device) ? static_cast<uint32_t>(media::name_room(device->pages_per_block)) : 0;
    });
}

KESTA_API uint32_t kesta_ext_utf8_prefix(const char* text, uint32_t max_bytes) {
    return errors::guarded(__func__, errors::Store::none, 0u, [&]() -> uint32_t {
        if (text == nullptr) return 0;
        return static_cast<uint32_t>(platform::text::utf8_prefix(text, max_bytes).size());
    });
}
