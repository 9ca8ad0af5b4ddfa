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
    bool damaged = false;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        Y25_SetLastError(device, ERR_NONE);
        if (Y25_QueryDeleteFileBlock(device, handles[i]) != 1) return report_failure("reading a file's blocks", device);
        // The file goes, but blocks its damaged records name that are not
        // provably its own stay as they are.
        if (Y25_GetLastError(device) == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: %s: its records are damaged; blocks not provably its own were left alone\n",
                         selectors[i].c_str());
            damaged = true;
        }
    }
    if (Y25_FlushDeleteFile(device, 1) != 1) return report_failure("writing the memory map", device);
    std::printf("deleted %zu file%s\n", handles.size(), handles.size() == 1 ? "" : "s");
    return damaged ? exit_failed : exit_ok;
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
