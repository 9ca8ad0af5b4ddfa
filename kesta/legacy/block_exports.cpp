// The exports of the older player's block commands: play and the two timings.
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "legacy/legacy_export.h"
#include "legacy/station_link.h"
#include "port/port_backend.h"

#include <memory>
#include <new>

using namespace kesta;
using namespace kesta::legacy;

namespace {

using Block = std::unique_ptr<std::uint8_t[]>;

// A failed allocation gives null instead of an exception, so callers test the buffer before
// span_of, which needs a whole block behind the pointer.
Block new_block() { return Block(new (std::nothrow) std::uint8_t[block_size]); }
std::span<std::uint8_t, block_size> span_of(const Block& block) {
    return std::span<std::uint8_t, block_size>(block.get(), block_size);
}

}  // namespace

extern "C" {

KESTA_API int32_t kesPlay(LegacyDevice* device, int32_t argument) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        // The cast keeps the low 8 bits: 1 is sent as 1, and 257 also as 1.
        return link.play(static_cast<std::uint8_t>(argument)) ? 1 : 0;
    });
}

KESTA_API uint32_t kesGetReadTime(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> uint32_t {
        const Block buffer = new_block();
        if (!buffer) return 0;
        // The clock starts after the allocation, so only the block read is timed. The difference
        // still holds when the 32-bit tick wraps: 0xFFFFFFF0 to 0x10 gives 32.
        const std::uint32_t start = port::clock().tick_ms();
        if (!link.read_block(0, span_of(buffer))) return 0;
        return port::clock().tick_ms() - start;
    });
}

KESTA_API uint32_t kesGetWriteTime(LegacyDevice* device) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> uint32_t {
        const Block buffer = new_block();
        if (!buffer || !link.read_block(0, span_of(buffer))) return 0;
        const std::uint32_t start = port::clock().tick_ms();
        // The bytes just read from block 0 go back to it, so the timing keeps its contents. Three
        // writes taking 100 ms together give 33.
        for (int i = 0; i < 3; ++i) {
            if (!link.write_block_retry(0, span_of(buffer), 0, 0)) return 0;
        }
        return (port::clock().tick_ms() - start) / 3;
    });
}

}  // extern "C"
