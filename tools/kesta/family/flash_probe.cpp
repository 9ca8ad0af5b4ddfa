// probe on the Y25/Y35: the link's first steps, one at a time, for a person
// finding out where a connection fails.
#include "exit_status.h"
#include "family/flash_player.h"
#include "ports_report.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t page_bytes = 528;

int fail(const char* what, int status = exit_failed) {
    std::printf("failed: %s\n", what);
    return status;
}

// The port to probe: the one --port names (when a player answers there),
// else the first a player answers on; 0 for none, or the library's error.
int probe_port(unsigned wanted_base) {
    if (wanted_base == 0) return Y25_Detect();
    for (int index = 1; index <= ppGetNumberOfPorts(); ++index) {
        if (ppGetBasePortNumber(index) == wanted_base) return kesDetectInPort(wanted_base) == 32 ? index : 0;
    }
    return ERR_PORT_NOT_FOUND;
}

}  // namespace

int probe_flash_player(const FlashModel& model, unsigned wanted_base) {
    print_backend_lines();

    const int detected = probe_port(wanted_base);
    if (detected == ERR_PORT_NOT_FOUND) {
        char base[12];
        std::snprintf(base, sizeof base, "0x%03x", wanted_base);
        return fail(wanted_base != 0 ? (std::string("no parallel port at ") + base).c_str()
                                     : kesGetErrorString(ERR_PORT_NOT_FOUND),
                    exit_no_player);
    }
    if (detected == ERR_PORT_IN_USE) return fail(kesta_ext_port_in_use_reason());
    if (detected <= 0) return fail(wanted_base != 0 ? "no player answers on that port" : "no player answers on any port",
                                   exit_no_player);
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
    return verified ? exit_ok : exit_failed;
}

