/*
 * Exposes the transfers as C functions that take a raw port number instead of a device handle.
 * Each one checks its pointer and page count, builds a channel for the call, wraps the caller's
 * memory in a span and turns the result into 1 or 0. All of them run inside errors::guarded with
 * the Y25 library store. No device record is involved, so the caller supplies the delay and page
 * count that PlayerLink would otherwise take from it.
 */
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "link/flash_device.h"
#include "link/transfer.h"

#include <algorithm>
#include <span>

using namespace kesta;

namespace {

// Only the low 16 bits of the port are used: 0x10378 reaches the same port as 0x378.
link::Channel channel(std::uint32_t port) { return link::channel_for(static_cast<std::uint16_t>(port)); }

std::size_t bytes_of(std::uint32_t pages) { return std::size_t{pages} * link::page_bytes; }

}  // namespace

extern "C" {

KESTA_API int32_t Y25_ReadPage(uint32_t port, uint16_t block, uint8_t page, uint8_t* buffer, uint16_t delay) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> int32_t {
        if (buffer == nullptr) return 0;
        link::Channel ch = channel(port);
        // The span's length is asserted, not measured: the caller must really provide 528 bytes,
        // since the size check in read_page sees only this figure.
        return link::read_page(ch, block, page, std::span(buffer, link::page_bytes), delay) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_ReadBlock(uint32_t port, uint16_t block, int32_t pages, uint8_t* buffer, uint16_t delay) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> int32_t {
        // The sign is tested before the cast, which would turn -1 into a huge count. The largest
        // request, 124 pages, fills 65,472 bytes of the caller's buffer.
        if (buffer == nullptr || pages < 0 || static_cast<std::uint32_t>(pages) > link::max_read_block_pages) return 0;
        const auto count = static_cast<std::uint32_t>(pages);
        link::Channel ch = channel(port);
        return link::read_block(ch, block, count, std::span(buffer, bytes_of(count)), delay) ? 1 : 0;
    });
}

KESTA_API uint16_t Y25_WriteBlock(uint32_t port, uint16_t block, uint16_t pages, const uint8_t* data,
                                  uint16_t delay) {
    // A null pointer passes only together with zero pages, where the span is empty and nothing is
    // read through it.
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> uint16_t {
        // No block has more pages than the largest the players use; more would
        // read past any block-sized buffer of the caller.
        if ((data == nullptr && pages != 0) || pages > link::max_pages_per_block) return 0;
        link::Channel ch = channel(port);
        return link::write_block(ch, block, pages, std::span(data, bytes_of(pages)), delay) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_WriteBlockCheck(uint32_t port, uint16_t block, uint16_t pages, const uint8_t* data,
                                      uint16_t delay) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> int32_t {
        // Unlike Y25_WriteBlock, null is refused here even for zero pages.
        if (data == nullptr || pages > link::max_checked_write_pages) return 0;
        link::Channel ch = channel(port);
        return link::write_block_check(ch, block, pages, std::span(data, bytes_of(pages)), delay) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_EraseBlock(uint32_t port, uint16_t block) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> int32_t {
        link::Channel ch = channel(port);
        return link::erase_block(ch, block) ? 1 : 0;
    });
}

KESTA_API int32_t Y25_IsBadBlock(uint32_t port, uint16_t block, uint16_t pages, uint16_t delay) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> int32_t {
        link::Channel ch = channel(port);
        // A larger count is cut down rather than refused: 64 pages are tested as 32.
        const std::uint32_t tested = std::min<std::uint32_t>(pages, link::max_pages_per_block);
        return link::is_bad_block(ch, block, tested, delay) ? 1 : 0;
    });
}

}  // extern "C"
