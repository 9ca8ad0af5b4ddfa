// probe on the Y25/Y35: the link's first steps, one at a time, for a person
// finding out where a connection fails.
#include "family/flash_player.h"
#include "ports_report.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t page_bytes = 528;

int fail(const char* what) {
    std::printf("failed: %s\n", what);
    return 1;
}

}  // namespace

int probe_flash_player(const FlashModel& model) {
    print_backend_lines();

    const int detected = Y25_Detect();
    if (detected == ERR_PORT_NOT_FOUND) return fail(kesGetErrorString(ERR_PORT_NOT_FOUND));
    if (detected == ERR_PORT_IN_USE) return fail(kesta_ext_port_in_use_reason());
    if (detected == 0) return fail("no player answers on any port");
    const unsigned base = ppGetBasePortNumber(detected);
    std::printf("player found on port %d (0x%03x)\n", detected, base);

    FlashDevice* device = Y25_Open(detected, model.library_model);
    if (device == nullptr) {
        const int error = Y25_GetLastError(nullptr);
        return fail(error == ERR_PORT_IN_USE ? kesta_ext_port_in_use_reason() : kesGetErrorString(error));
    }
    std::printf("opened as %s\n", model.title);

    std::vector<std::uint8_t> page(page_bytes);
    if (!Y25_ReadPage(base, 0, 0, page.data(), 0)) {
        Y25_Close(device);
        return fail("reading page 0 of block 0");
    }
    const unsigned chip = (page[512] << 8) | page[513];
    const unsigned pages_per_block = page[513] == 0xE6 ? 16 : 32;
    std::printf("page 0 of block 0: chip code 0x%04X in its spare bytes (%u pages per block)\n", chip,
                pages_per_block);

    // Writing a block back with the content it already holds exercises the
    // whole write path without changing the player.
    const std::uint16_t block = 1;
    std::vector<std::uint8_t> content(pages_per_block * page_bytes);
    std::vector<std::uint8_t> read_back(content.size());
    const bool read = Y25_ReadBlock(base, block, static_cast<int32_t>(pages_per_block), content.data(), 0) != 0;
    const bool written =
        read && Y25_WriteBlock(base, block, static_cast<uint16_t>(pages_per_block), content.data(), 0) != 0;
    const bool verified = written &&
                          Y25_ReadBlock(base, block, static_cast<int32_t>(pages_per_block), read_back.data(), 0) &&
                          read_back == content;
    std::printf("block %u: read %u pages %s, wrote them back %s, read back %s\n", block, pages_per_block,
                read ? "ok" : "FAILED", written ? "ok" : "FAILED", verified ? "identical" : "DIFFERENT");
    Y25_Close(device);
    std::printf("closed\n");
    return verified ? 0 : 1;
}

