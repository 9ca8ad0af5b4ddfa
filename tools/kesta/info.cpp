#include "commands.h"
#include "json_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

std::string hex_text(unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string port_text(unsigned base) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%03x", base);
    return text;
}

void print_info(PlayerSession& session, bool json) {
    FlashDevice* device = session.device();
    const unsigned chip = Y25_GetMediaType(device);
    const char* maker = (chip >> 8) == 0x98 ? "Toshiba" : "Samsung";
    const double kb_per_page = 512.0 / 1000.0;
    const auto kb = [&](std::uint32_t pages) { return static_cast<long long>(pages * kb_per_page + 0.5); };
    if (json) {
        JsonObject info;
        info.text("backend", kesta_ext_backend_description())
            .text("port", port_text(session.port_base()))
            .text("model", session.family().title)
            .number("media", Y25_GetKestaType(device))
            .text("chip", hex_text(chip))
            .text("maker", maker)
            .number("pages_per_block", Y25_GetPagesPerBlock(device))
            .number("blocks", Y25_GetTotalBlocks(device) * 512LL)
            .number("total_kb", kb(Y25_GetTotalPages(device)))
            .number("usable_kb", kb(Y25_GetUsablePages(device)))
            .number("free_kb", kb(Y25_GetFreePages(device)))
            .number("bad_blocks", Y25_GetBadBlockNumbers(device))
            .number("files", Y25_GetFileCounts(device));
        std::printf("%s\n", info.str().c_str());
        return;
    }
    std::printf("port:         0x%03x\n", session.port_base());
    std::printf("model:        %s (media 0x%02x)\n", session.family().title, Y25_GetKestaType(device));
    std::printf("chip:         0x%04X (%s), %u pages per block\n", chip, maker, Y25_GetPagesPerBlock(device));
    std::printf("blocks:       %u\n", Y25_GetTotalBlocks(device) * 512);
    std::printf("total:        %lld KB\n", kb(Y25_GetTotalPages(device)));
    std::printf("usable:       %lld KB\n", kb(Y25_GetUsablePages(device)));
    std::printf("free:         %lld KB\n", kb(Y25_GetFreePages(device)));
    std::printf("bad blocks:   %u\n", Y25_GetBadBlockNumbers(device));
    std::printf("files:        %u\n", Y25_GetFileCounts(device));
}

}  // namespace

void add_info(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("info", "model, chip, sizes and free space");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "as one JSON object (the backend, port and chip codes as text)");
    command->callback([&state, json] {
        if (!*json) std::printf("backend:      %s\n", kesta_ext_backend_description());
        on_player(state, [&](PlayerSession& session) {
            print_info(session, *json);
            return exit_ok;
        });
    });
}
