/*
 * Offers the media layer as C functions on a device handle: identification, size and bad-block
 * queries, map edits and formatting. Each function passes its work to link::guarded and tests the
 * handle inside it. Size and bad-block answers come from fields and the map held in memory, so
 * they rest on an earlier Y25_Initialize or Y25_GetMediaInfo, while the chip code and Toshiba
 * queries read the flash. Marks are changed in memory first and reach the player through
 * Y25_UpdateFAT or Y25_UpdateFATSync.
 */
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "link/device_check.h"
#include "link/player_link.h"
#include "link/transfer.h"
#include "media/block_view.h"
#include "media/format.h"
#include "media/geometry.h"
#include "media/media_info.h"
#include "media/memory_map.h"
#include "link/device_registry.h"

#include <array>

using namespace kesta;
using link::device_given;
using media::map_entries;

namespace {

// Works by exclusion, so occupied blocks count as well as free ones: 0xFF and 'D' pass, while
// 0x00, 0xCC and 'F' do not.
bool usable(std::uint8_t mark) {
    return mark != media::mark_bad && mark != media::mark_absent && !media::is_system_mark(mark);
}
bool bad_block(std::uint8_t mark) { return mark == media::mark_bad; }

std::uint32_t pages_of(const FlashDevice& device, std::uint32_t blocks) { return blocks * device.pages_per_block; }

}  // namespace

extern "C" {

// A repeated call loads the map from the player again, which replaces marks set in memory but not
// yet written. 0 can also mean a damaged map, with media_damaged in last_error.
KESTA_API int32_t Y25_Initialize(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!device_given(device)) return 0;
        return media::get_media_info(*device) ? 1 : 0;
    });
}

// 1 does not promise a writable map: one with a page lost in both copies still loads for reading,
// and write_map then refuses it.
KESTA_API int32_t Y25_GetMediaInfo(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        return kesta::link::is_live_device(device) && media::get_media_info(*device) ? 1 : 0;
    });
}

KESTA_API uint16_t Y25_GetMediaType(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!device_given(device)) return 0;
        return media::read_chip_code(*device);
    });
}

KESTA_API uint16_t Y25_GetKestaType(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!device_given(device)) return 0;
        // The read has to come first because it refreshes media_model; when it fails, the model
        // kept from an earlier read is not returned.
        return media::read_chip_code(*device) != 0 ? device->media_model : 0;
    });
}

KESTA_API int32_t Y25_IsToshibaFlash(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!device_given(device)) return 0;
        constexpr std::uint32_t pages = 16;
        std::array<std::uint8_t, pages * link::page_bytes> block{};
        link::PlayerLink player(*device);
        if (link::read_block(player.channel(), 1, pages, block, 0)) {
            // Toshiba chips keep 3 and 5 in spare bytes 2 and 3 of block 1's first page.
            const auto spare = media::ConstBlockView(block).page(0).spare();
            if (spare[2] == 3 && spare[3] == 5) return 1;
        }
        device->last_error = ERR_COMMUNICATION;
        return 0;
    });
}

KESTA_API uint16_t Y25_GetPagesPerBlock(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        return device_given(device) ? device->pages_per_block : 0;
    });
}

KESTA_API uint32_t Y25_GetTotalPages(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint32_t {
        // Each map page describes 512 blocks, so 2 map pages at 32 pages per block give 1024
        // blocks and 32768 pages.
        return device_given(device) ? pages_of(*device, 512u * device->map_pages) : 0;
    });
}

KESTA_API uint32_t Y25_GetTotalBlocks(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint32_t {
        return device_given(device) ? device->map_pages : 0;
    });
}

KESTA_API uint32_t Y25_GetChipBlocks(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint32_t {
        return device_given(device) ? device->map_pages / 2u : 0;
    });
}

KESTA_API uint32_t Y25_GetBadPages(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint32_t {
        if (!device_given(device)) return 0;
        return pages_of(*device, media::count_entries(*device, 0, map_entries, bad_block));
    });
}

KESTA_API uint32_t Y25_GetUsablePages(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint32_t {
        if (!device_given(device)) return 0;
        // Counting starts at entry 2, past the map block and its mirror, which hold no files.
        return pages_of(*device, media::count_entries(*device, 2, map_entries, usable));
    });
}

KESTA_API uint32_t Y25_GetFreePages(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint32_t {
        if (!device_given(device)) return 0;
        return media::free_pages(*device);
    });
}

KESTA_API uint16_t Y25_GetBadBlockNumbers(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        // The null list makes this a pure count, which tells a caller how much room
        // Y25_GetBadBlockList needs.
        return device_given(device) ? media::list_bad_blocks(*device, 0, map_entries, nullptr) : 0;
    });
}

// No length is passed, so the array must hold every bad block found. Numbers are absolute: entry 7
// with base block 0x1000 is stored as 0x1007.
KESTA_API uint16_t Y25_GetBadBlockList(FlashDevice* device, uint16_t* blocks) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!device_given(device) || blocks == nullptr) return 0;
        return media::list_bad_blocks(*device, 0, map_entries, blocks);
    });
}

KESTA_API uint16_t Y25_GetBadBlockListPerChip(FlashDevice* device, int32_t chip, uint16_t* blocks) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!device_given(device) || blocks == nullptr || chip < 0 || chip >= int32_t{media::chips_in_map}) return 0;
        // Chip 1 covers entries 1024 to 2047. The range test above runs on the signed value,
        // before a negative chip could turn into a huge index.
        const std::size_t first = static_cast<std::size_t>(chip) * media::entries_per_chip;
        return media::list_bad_blocks(*device, first, first + media::entries_per_chip, blocks);
    });
}

KESTA_API uint16_t Y25_GetBadBlockNumbersPerChip(FlashDevice* device, int32_t chip) {
    return link::guarded(__func__, device, 0, [&]() -> uint16_t {
        if (!device_given(device) || chip < 0 || chip >= int32_t{media::chips_in_map}) return 0;
        const std::size_t first = static_cast<std::size_t>(chip) * media::entries_per_chip;
        return media::list_bad_blocks(*device, first, first + media::entries_per_chip, nullptr);
    });
}

// The block number is absolute, and one outside the map is ignored. The mark itself is stored
// unchecked.
KESTA_API void Y25_SetFATMark(FlashDevice* device, uint16_t block, uint8_t mark) {
    link::guarded(__func__, device, [&]() {
        if (device_given(device)) media::set_map_mark(*device, block, mark);
    });
}

// only_mirror_lost reads the state a failed write_map leaves, so it must run second. If the mirror
// was written first and the map block then failed, the result is 0.
KESTA_API int32_t Y25_UpdateFAT(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!kesta::link::is_live_device(device)) return 0;
        // 1 when the map block landed, whether or not its mirror did.
        return media::write_map(*device) || media::only_mirror_lost(*device) ? 1 : 0;
    });
}

// 1 says that a live device was given, not that the map landed; a failed write shows in
// last_error.
KESTA_API int32_t Y25_UpdateFATSync(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (!kesta::link::is_live_device(device)) return 0;
        media::write_map(*device);
        return 1;
    });
}

// The result is 0 whether or not a format started, so progress is learned from
// Y25_CheckFormatDone.
KESTA_API int32_t Y25_Format(FlashDevice* device, int32_t mode) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        if (device_given(device)) media::start_format(*device, static_cast<std::uint32_t>(mode));
        return 0;
    });
}

KESTA_API int32_t Y25_CheckFormatDone(FlashDevice* device) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // Without a device the answer is "done", so that a caller polling for the end does not
        // wait forever.
        if (!device_given(device)) return 1;
        return media::format_done(*device) ? 1 : 0;
    });
}

}  // extern "C"
