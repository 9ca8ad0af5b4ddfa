#include "commands.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

void add_info(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("info", "model, chip, sizes and free space");
    command->callback([&state] {
        std::printf("backend:      %s\n", kesta_ext_backend_description());
        on_player(state, [](PlayerSession& session) {
            FlashDevice* device = session.device();
            const unsigned pages_per_block = Y25_GetPagesPerBlock(device);
            const double kb_per_page = 512.0 / 1000.0;
            std::printf("port:         0x%03x\n", session.port_base());
            std::printf("model:        %s (media 0x%02x)\n", session.family().title, Y25_GetKestaType(device));
            std::printf("chip:         0x%04X%s, %u pages per block\n", Y25_GetMediaType(device),
                        (Y25_GetMediaType(device) >> 8) == 0x98 ? " (Toshiba)" : " (Samsung)", pages_per_block);
            std::printf("blocks:       %u\n", Y25_GetTotalBlocks(device) * 512);
            std::printf("total:        %.0f KB\n", Y25_GetTotalPages(device) * kb_per_page);
            std::printf("usable:       %.0f KB\n", Y25_GetUsablePages(device) * kb_per_page);
            std::printf("free:         %.0f KB\n", Y25_GetFreePages(device) * kb_per_page);
            std::printf("bad blocks:   %u\n", Y25_GetBadBlockNumbers(device));
            std::printf("files:        %u\n", Y25_GetFileCounts(device));
            return exit_ok;
        });
    });
}
