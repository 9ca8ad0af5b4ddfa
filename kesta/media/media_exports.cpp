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

bool usable(std::uint8_t mark) {
    return mark != media::mark_bad && mark != media::mark_absent && !media::is_system_mark(mark);
}
bool bad_block(std::uint8_t mark) { return mark == media::mark_bad; }

std::uint32_t pages_of(const FlashDevice& device, std::uint32_t blocks) { return blocks * device.pages_per_block; }

}  // namespace

extern "C" {

KESTA_API int32_t Y25_Initialize(FlashDevice* device) try {
    if (!device_given(device)) return 0;
    return media::get_media_info(*device) ? 1 : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_GetMediaInfo(FlashDevice* device) try {
    return kesta::link::is_live_device(device) && media::get_media_info(*device) ? 1 : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetMediaType(FlashDevice* device) try {
    if (!device_given(device)) return 0;
    return media::read_chip_code(*device);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetKestaType(FlashDevice* device) try {
    if (!device_given(device)) return 0;
    return media::read_chip_code(*device) != 0 ? device->media_model : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_IsToshibaFlash(FlashDevice* device) try {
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
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetPagesPerBlock(FlashDevice* device) try {
    return device_given(device) ? device->pages_per_block : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint32_t Y25_GetTotalPages(FlashDevice* device) try {
    return device_given(device) ? pages_of(*device, 512u * device->map_pages) : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint32_t Y25_GetTotalBlocks(FlashDevice* device) try {
    return device_given(device) ? device->map_pages : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint32_t Y25_GetChipBlocks(FlashDevice* device) try {
    return device_given(device) ? device->map_pages / 2u : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint32_t Y25_GetBadPages(FlashDevice* device) try {
    if (!device_given(device)) return 0;
    return pages_of(*device, media::count_entries(*device, 0, map_entries, bad_block));
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint32_t Y25_GetUsablePages(FlashDevice* device) try {
    if (!device_given(device)) return 0;
    return pages_of(*device, media::count_entries(*device, 2, map_entries, usable));
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint32_t Y25_GetFreePages(FlashDevice* device) try {
    if (!device_given(device)) return 0;
    return media::free_pages(*device);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetBadBlockNumbers(FlashDevice* device) try {
    return device_given(device) ? media::list_bad_blocks(*device, 0, map_entries, nullptr) : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetBadBlockList(FlashDevice* device, uint16_t* blocks) try {
    if (!device_given(device) || blocks == nullptr) return 0;
    return media::list_bad_blocks(*device, 0, map_entries, blocks);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetBadBlockListPerChip(FlashDevice* device, int32_t chip, uint16_t* blocks) try {
    if (!device_given(device) || blocks == nullptr || chip < 0 || chip >= int32_t{media::chips_in_map}) return 0;
    const std::size_t first = static_cast<std::size_t>(chip) * media::entries_per_chip;
    return media::list_bad_blocks(*device, first, first + media::entries_per_chip, blocks);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API uint16_t Y25_GetBadBlockNumbersPerChip(FlashDevice* device, int32_t chip) try {
    if (!device_given(device) || chip < 0 || chip >= int32_t{media::chips_in_map}) return 0;
    const std::size_t first = static_cast<std::size_t>(chip) * media::entries_per_chip;
    return media::list_bad_blocks(*device, first, first + media::entries_per_chip, nullptr);
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API void Y25_SetFATMark(FlashDevice* device, uint16_t block, uint8_t mark) try {
    if (!device_given(device)) return;
    const int entry = media::entry_of(*device, block);
    if (entry >= 0) device->memory_map[entry] = mark;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
}

KESTA_API int32_t Y25_UpdateFAT(FlashDevice* device) try {
    if (!kesta::link::is_live_device(device)) return 0;
    // 1 when the map block landed, whether or not its mirror did.
    return media::write_map(*device) || media::only_mirror_lost(*device) ? 1 : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_UpdateFATSync(FlashDevice* device) try {
    if (!kesta::link::is_live_device(device)) return 0;
    media::write_map(*device);
    return 1;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_Format(FlashDevice* device, int32_t mode) try {
    if (device_given(device)) media::start_format(*device, static_cast<std::uint32_t>(mode));
    return 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

KESTA_API int32_t Y25_CheckFormatDone(FlashDevice* device) try {
    if (!device_given(device)) return 1;
    return media::format_done(*device) ? 1 : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, device);
    return 0;
}

}  // extern "C"
