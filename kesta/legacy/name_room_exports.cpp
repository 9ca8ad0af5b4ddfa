// The room a name has in the older player's directory, for a host that names files.
#include "kesta/kesta_ext.h"
#include "legacy/directory_edits.h"

KESTA_API uint32_t kesta_ext_legacy_name_room(void) {
    return static_cast<uint32_t>(kesta::legacy::max_name_length);
}
