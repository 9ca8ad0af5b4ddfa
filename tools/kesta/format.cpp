#include "commands.h"

#include <chrono>
#include <cstdio>
#include <thread>

void add_format(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("format", "delete every file (asks first)");
    auto mode = std::make_shared<int>(1);
    auto yes = std::make_shared<bool>(false);
    command->add_option("--mode", *mode,
                        "1: delete every file and write the map anew; 2 (Y35 only): the player's own format")
        ->check(CLI::IsMember(std::vector<std::string>{"1", "2"}))
        ->capture_default_str();
    command->add_flag("--yes", *yes, "do not ask first");
    command->callback([&state, mode, yes] {
        on_player(state, [&](PlayerSession& session) {
            FlashDevice* device = session.device();
            if (!*yes && !confirmed("Formatting deletes every file on the player.")) {
                std::fprintf(stderr, "kesta: not formatted\n");
                return exit_failed;
            }
            Y25_SetLastError(device, ERR_NONE);
            Y25_Format(device, *mode);
            if (Y25_GetLastError(device) != ERR_NONE) return report_failure("formatting", device);
            // The player formats on its own; a minute is far more than it needs.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (Y25_CheckFormatDone(device) == 0) {
                if (std::chrono::steady_clock::now() > give_up) {
                    std::fprintf(stderr, "kesta: the player is still busy after a minute\n");
                    return exit_failed;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (Y25_GetLastError(device) != ERR_NONE) return report_failure("formatting", device);
            std::printf("formatted (mode %d); %u files\n", *mode, Y25_GetFileCounts(device));
            return exit_ok;
        });
    });
}
