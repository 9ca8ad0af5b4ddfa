// kesReset: a new, empty directory for the player, after an optional surface
// test that writes and reads back every block of the present banks.
#include "errors/export_guard.h"
#include "errors/error_stores.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "legacy/directory_edits.h"
#include "legacy/directory_io.h"
#include "legacy/legacy_state.h"
#include "legacy/legacy_export.h"
#include "legacy/station_link.h"
#include "port/port_backend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

using namespace kesta;
using namespace kesta::legacy;

namespace {

constexpr std::uint8_t test_fill = 0xA0;
constexpr std::uint32_t settle_ms = 3000;

enum class BlockOutcome { good, defective, weak, failed };

BlockOutcome test_block(StationLink& link, std::uint16_t block, std::span<std::uint8_t, block_size> buffer) {
    std::fill(buffer.begin(), buffer.end(), test_fill);
    if (!link.write_block_retry(block, buffer, 0, 0) || !link.read_block_retry(block, buffer)) {
        return link.device().last_error == ERR_BAD_BLOCK ? BlockOutcome::defective : BlockOutcome::failed;
    }
    return buffer[0] == test_fill && buffer[100] == test_fill ? BlockOutcome::good : BlockOutcome::weak;
}

// Block 0 is tested with what it is to hold, the new directory, rather than
// the fill: saved, read back and compared whole. So it never holds anything
// but the old directory, the new one, or (a write cut part-way) a mixture of
// the two that the checksum gives away, and the old files' blocks are still
// untouched while it is written.
BlockOutcome test_directory_block(StationLink& link, std::span<std::uint8_t, block_size> buffer) {
    if (!save_directory(link) || !link.read_block_retry(0, buffer)) {
        return link.device().last_error == ERR_BAD_BLOCK ? BlockOutcome::defective : BlockOutcome::failed;
    }
    return std::memcmp(buffer.data(), &link.device().directory, block_size) == 0 ? BlockOutcome::good : BlockOutcome::weak;
}

// Tests the blocks of the present banks in order. Block 0 comes first, and
// holds the new image once it passed: from then on the player's directory
// lists no file, so no stored file is left pointing at blocks the test
// overwrote, however the test ends. False when the test could not finish.
bool surface_test(StationLink& link) {
    LegacyDevice* device = &link.device();
    std::unique_ptr<std::uint8_t[]> storage(new (std::nothrow) std::uint8_t[block_size]);
    if (!storage) return true;  // the test is left out, the reset goes on
    const std::span<std::uint8_t, block_size> buffer(storage.get(), block_size);
    std::atomic_ref<std::uint16_t>(device->blocks_tested).store(0, std::memory_order_relaxed);
    LegacyDirectory& image = device->directory;
    for (std::uint16_t bank = 0; bank < 8; ++bank) {
        if ((device->bank_mask & (1u << bank)) == 0) continue;
        for (std::uint16_t i = 0; i < blocks_per_bank; ++i) {
            const auto block = static_cast<std::uint16_t>(bank * blocks_per_bank + i);
            const BlockOutcome outcome =
                block == 0 ? test_directory_block(link, buffer) : test_block(link, block, buffer);
            std::atomic_ref<std::uint16_t>(device->blocks_tested).fetch_add(1, std::memory_order_relaxed);
            if (outcome == BlockOutcome::failed) return false;
            if (outcome == BlockOutcome::defective && block != 0) {
                mark_defective(image, block);
                device->last_error = ERR_NONE;
                errors::set_shared_error(ERR_NONE);
                continue;
            }
            if (outcome != BlockOutcome::good) {
                // A block that does not keep what was written is no place for a file either.
                mark_defective(image, block);
                errors::set_shared_error(ERR_CRITICAL);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" {

KESTA_API int32_t kesReset(LegacyDevice* device, int32_t quick) {
    return legacy_export(__func__, device, 0, [&](StationLink& link) -> int32_t {
        if (!link.ready()) {
            set_error_word(ERR_NO_DOCKING_STATION);
            return 0;
        }
        if (link.status() == 0) return 0;
        make_reset_image(device->directory, device->bank_mask, local_date());
        const bool tested = quick != 0 || surface_test(link);
        // A test stopped by a refused block leaves that refusal as the device
        // error; the save below is still tried so that the blocks found
        // defective so far are kept.
        const std::int16_t test_error = device->last_error;
        if (!save_directory(link)) return 0;
        set_byte_figures(*device);  // the free bytes leave out the blocks found defective
        if (!tested) {
            if (test_error != ERR_NONE) device->last_error = test_error;
            return 0;
        }
        port::clock().sleep_ms(settle_ms);
        return 1;
    });
}

KESTA_API int32_t kesta_ext_legacy_blocks_tested(const LegacyDevice* device) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        if (!is_live(device)) return 0;
        return std::atomic_ref<std::uint16_t>(const_cast<LegacyDevice*>(device)->blocks_tested)
            .load(std::memory_order_relaxed);
    });
}

}  // extern "C"
