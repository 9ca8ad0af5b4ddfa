#include "commands.h"
#include "player_session.h"
#include "text_escape.h"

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

}  // namespace

int run_ls(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const bool json = take_flag(args, "--json");
    if (model < 0 || !args.empty()) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;

    if (json) std::printf("[");
    int index = 0;
    for (std::uint16_t handle = Y25_FindFirst(device); handle != 0; handle = Y25_FindNext(device, handle), ++index) {
        FileInfo info{};
        const unsigned type = Y25_GetFileInfoFromHandle(device, handle, &info);
        if (json) {
            std::printf("%s\n  {\"index\": %d, \"handle\": %u, \"name\": %s, \"type\": \"%s\", \"size\": %u}",
                        index == 0 ? "" : ",", index, handle, json_string(info.name).c_str(), type_text(type),
                        info.file_size);
        } else if (type == 0) {
            std::printf("%4d  %-3s %10s  (header unreadable, handle 0x%04x)\n", index, "?", "", handle);
        } else {
            std::printf("%4d  %-3s %10u  %s\n", index, type_text(type), info.file_size, info.name);
        }
    }
    if (json) std::printf("%s]\n", index == 0 ? "" : "\n");
    return exit_ok;
}
