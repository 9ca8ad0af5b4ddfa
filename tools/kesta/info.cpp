#include "commands.h"
#include "player_session.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

int run_info(std::vector<std::string> args) {
    Families families;
    if (!take_families(args, families) || !args.empty()) return exit_usage;
    std::printf("backend:      %s\n", kesta_ext_backend_description());
    const int model = families.flash_model;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    const unsigned pages_per_block = Y25_GetPagesPerBlock(device);
    const double kb_per_page = 512.0 / 1000.0;
    std::printf("port:         0x%03x\n", session.port_base());
    std::printf("model:        %s (media 0x%02x)\n", session.model() == 1 ? "Y25" : "Y35", Y25_GetKestaType(device));
    std::printf("chip:         0x%04X%s, %u pages per block\n", Y25_GetMediaType(device),
                (Y25_GetMediaType(device) >> 8) == 0x98 ? " (Toshiba)" : " (Samsung)", pages_per_block);
    std::printf("blocks:       %u\n", Y25_GetTotalBlocks(device) * 512);
    std::printf("total:        %.0f KB\n", Y25_GetTotalPages(device) * kb_per_page);
    std::printf("usable:       %.0f KB\n", Y25_GetUsablePages(device) * kb_per_page);
    std::printf("free:         %.0f KB\n", Y25_GetFreePages(device) * kb_per_page);
    std::printf("bad blocks:   %u\n", Y25_GetBadBlockNumbers(device));
    std::printf("files:        %u\n", Y25_GetFileCounts(device));
    return exit_ok;
}
