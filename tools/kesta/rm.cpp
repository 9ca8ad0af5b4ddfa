#include "commands.h"

#include <cstdio>

namespace {

int delete_all(FlashDevice* device, bool yes) {
    if (!yes && !confirmed("This deletes every file on the player.")) {
        std::fprintf(stderr, "kesta: nothing deleted\n");
        return exit_failed;
    }
    return Y25_DeleteAllFiles(device) == 1 ? exit_ok : report_failure("deleting every file", device);
}

int delete_some(PlayerSession& session, const std::vector<std::string>& selectors) {
    FlashDevice* device = session.device();
    // Every file is found before the first query: a lookup reloads the map,
    // which would drop the queries made so far.
    std::vector<std::uint16_t> handles;
    for (const std::string& selector : selectors) {
        const std::optional<PlayerFile> file = session.find(selector);
        if (!file) return exit_failed;
        handles.push_back(file->handle);
    }
    for (std::uint16_t handle : handles) {
        if (Y25_QueryDeleteFileBlock(device, handle) != 1) return report_failure("reading a file's blocks", device);
    }
    if (Y25_FlushDeleteFile(device, 1) != 1) return report_failure("writing the memory map", device);
    std::printf("deleted %zu file%s\n", handles.size(), handles.size() == 1 ? "" : "s");
    return exit_ok;
}

}  // namespace

void add_rm(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("rm", "delete files (several in one map write)");
    auto files = std::make_shared<std::vector<std::string>>();
    auto all = std::make_shared<bool>(false);
    auto yes = std::make_shared<bool>(false);
    CLI::Option* named = command->add_option("FILE", *files, "the files: indexes or names");
    CLI::Option* every = command->add_flag("--all", *all, "delete every file (asks first)")->excludes(named);
    command->add_flag("--yes", *yes, "do not ask before --all")->needs(every);
    command->require_option(1, 0);
    command->callback([&state, files, all, yes] {
        on_player(state, [&](PlayerSession& session) {
            return *all ? delete_all(session.device(), *yes) : delete_some(session, *files);
        });
    });
}
