/*
 * Adds the rm subcommand, which deletes either chosen files or everything on the player. The
 * option rules settle during parsing which of the two is meant; the callback then gives on_player
 * a function that runs delete_all or delete_some, and each of these prints its own outcome and
 * returns an exit status.
 */
#include "ask.h"
#include "commands.h"
#include "file_selection.h"

#include <cstdio>

namespace {

int delete_all(Player& player, bool yes) {
    Listing listing;
    if (!player.list(listing)) return exit_failed;
    // Damage without any files does not count as empty: it still leads to the question and the
    // removal.
    if (listing.files.empty() && listing.damage.empty()) {
        std::printf("no files\n");
        return exit_ok;
    }
    if (!yes && !confirmed("This deletes every file on the player.")) {
        std::fprintf(stderr, "kesta: nothing deleted\n");
        return exit_failed;
    }
    const int status = player.remove_all();
    if (status == exit_ok) std::printf("deleted every file\n");
    return status;
}

// Every file is found before the first is deleted, and all go in one change.
int delete_some(Player& player, const std::vector<std::string>& selectors) {
    const std::optional<std::vector<PlayerFile>> files = select_files(player, selectors);
    if (!files) return exit_failed;
    const int status = player.remove(*files);
    if (status == exit_ok) std::printf("deleted %zu file%s\n", files->size(), files->size() == 1 ? "" : "s");
    return status;
}

}  // namespace

void add_rm(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("rm", "delete files (several in one change)");
    // The callback runs after this function has returned, so the option values live in shared
    // pointers that it copies.
    auto files = std::make_shared<std::vector<std::string>>();
    auto all = std::make_shared<bool>(false);
    auto yes = std::make_shared<bool>(false);
    CLI::Option* named = command->add_option("FILE", *files, "the files: names, or #INDEX as ls shows it");
    CLI::Option* every = command->add_flag("--all", *all, "delete every file (asks first)")->excludes(named);
    command->add_flag("--yes", *yes, "do not ask before --all")->needs(every);
    // At least one option, with no upper limit: a bare rm is a usage error. As --yes needs --all,
    // a valid command has FILE or --all.
    command->require_option(1, 0);
    command->callback([&state, files, all, yes] {
        on_player(state, [&](Player& player) { return *all ? delete_all(player, *yes) : delete_some(player, *files); });
    });
}
