#include "commands.h"
#include "json_text.h"
#include "player_session.h"
#include "terminal_text.h"

#include <cstdio>
#include <string>

namespace {

const char* type_text(unsigned type) {
    switch (type) {
        case 'd': return "doc";
        case 'e': return "etc";
        case 'm': return "mp3";
        case 'p': return "pcm";
        case 't': return "tel";
        default: return "?";
    }
}

// A table the walk cannot read, headers it cannot read or files the map
// counts but the walk never reaches: the listing is not the whole truth, and
// an empty or short list must not pass for the player's contents.
int report_damage(FlashDevice* device, int listed, int unreadable) {
    const unsigned counted = Y25_GetFileCounts(device);
    if (unreadable == 0 && counted == static_cast<unsigned>(listed)) return exit_ok;
    std::fprintf(stderr, "kesta: the player's file table is damaged: %u file%s marked in the map, %d reached, %d "
                 "header%s unreadable; copy off what you need before writing to the player\n",
                 counted, counted == 1 ? "" : "s", listed, unreadable, unreadable == 1 ? "" : "s");
    return exit_failed;
}

int list_files(FlashDevice* device, bool json) {
    Y25_SetLastError(device, ERR_NONE);
    const std::uint16_t first = Y25_FindFirst(device);
    if (first == 0 && Y25_GetLastError(device) != ERR_NONE) {
        return report_failure("the player's file table cannot be read", device);
    }
    if (json) std::printf("[");
    int index = 0;
    int unreadable = 0;
    for (std::uint16_t handle = first; handle != 0; handle = Y25_FindNext(device, handle), ++index) {
        FileInfo info{};
        const unsigned type = Y25_GetFileInfoFromHandle(device, handle, &info);
        if (type == 0) ++unreadable;
        if (json) {
            std::printf("%s\n  {\"index\": %d, \"handle\": %u, \"name\": %s, \"type\": \"%s\", \"size\": %u}",
                        index == 0 ? "" : ",", index, handle, json_string(info.name).c_str(), type_text(type),
                        info.file_size);
        } else if (type == 0) {
            std::printf("%4d  %-3s %10s  (header unreadable, handle 0x%04x)\n", index, "?", "", handle);
        } else {
            std::printf("%4d  %-3s %10u  %s\n", index, type_text(type), info.file_size,
                        kesta_tools::terminal_safe(info.name).c_str());
        }
    }
    if (json) std::printf("%s]\n", index == 0 ? "" : "\n");
    return report_damage(device, index, unreadable);
}

}  // namespace

void add_ls(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("ls", "the files: index, type, size, name");
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "as a JSON array");
    command->callback([&state, json] {
        on_player(state, [&](PlayerSession& session) { return list_files(session.device(), *json); });
    });
}
