#include "commands.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

int station_info() {
    const StationSession station;
    LegacyDevice* device = station.device();
    if (device == nullptr) {
        std::fprintf(stderr, "kesta: no docking station: %s\n", station.problem().c_str());
        return exit_no_player;
    }
    const std::uint32_t status = kesGetStatus(device);
    std::printf("port:         0x%03x\n", station.port_base());
    std::printf("model:        docking station (older player), version 0x%04X\n", kesGetVersion(device));
    std::printf("banks:        0x%02X\n", status & 0xFFFF);
    std::printf("total:        %u KB\n", kesGetTotal(device) / 1000);
    std::printf("free:         %u KB\n", kesGetFree(device) / 1000);
    return exit_ok;
}

}  // namespace

void add_info(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("info", "model, chip, sizes and free space");
    command->callback([&state] {
        std::printf("backend:      %s\n", kesta_ext_backend_description());
        // Without --model a docking station is looked for only where no Y25 or Y35 answers.
        const std::string& family = state.choice.family;
        if (family == station_option || (family.empty() && Y25_Detect() <= 0)) {
            note_default_emulator();
            state.status = station_info();
            return;
        }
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
