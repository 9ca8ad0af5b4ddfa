/* Linux extensions of libkesta: which port backend runs, and a way for a host
 * or a test to put its own bus in place of the ports. */
#ifndef KESTA_KESTA_EXT_H
#define KESTA_KESTA_EXT_H

#include <stdint.h>

#include "kesta/kesta.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A bus supplied by the host. read8 and write8 are required; the wider
 * accesses fall back to byte lanes when null; a null spin is a real busy loop,
 * null tick_ms/sleep_ms use the system clock. Calls come from whichever thread
 * drives the ports. */
typedef struct KestaBusOps {
    uint8_t (*read8)(void* context, uint16_t port);
    void (*write8)(void* context, uint16_t port, uint8_t value);
    uint16_t (*read16)(void* context, uint16_t port);
    void (*write16)(void* context, uint16_t port, uint16_t value);
    uint32_t (*read32)(void* context, uint16_t port);
    void (*write32)(void* context, uint16_t port, uint32_t value);
    void (*spin)(void* context, uint32_t count);
    uint32_t (*tick_ms)(void* context);
    void (*sleep_ms)(void* context, uint32_t ms);
} KestaBusOps;

/* Replaces the port backend with the host's bus; the port table is found
 * again on next use. Returns 1, or 0 when ops or a required call is missing. */
KESTA_API int32_t kesta_ext_install_bus(const KestaBusOps* ops, void* context);

/* Replaces the port backend by one described as in KESTA_PORTS
 * ("sim:0x378=y35:/path/player.kimg;0x278=y25:/other.kimg", "ppdev", "direct").
 * Returns 1, or 0 with the reason in kesta_ext_backend_error(). */
KESTA_API int32_t kesta_ext_use_backend(const char* description);

/* What drives the ports now, for a person to read ("sim: 0x378=y35:...",
 * "ppdev: /dev/parport0 at 0x378", ...). Chooses the backend if none was yet. */
KESTA_API const char* kesta_ext_backend_description(void);
/* Why the last backend choice fell short (empty when it did not). */
KESTA_API const char* kesta_ext_backend_error(void);

#ifdef __cplusplus
}
#endif

#endif
