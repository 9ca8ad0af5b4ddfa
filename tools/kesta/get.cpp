/*
 * Copies files from the player in two stages: the player writes them into a pending folder under
 * their PC names, and those that arrived are then committed to their targets or sent to standard
 * output. One listing serves to tell the destination from the files and to select them, so indexes
 * mean the same throughout. Targets are all worked out before the first copy, so a clash or an
 * existing file stops the command with nothing copied. The vectors of files, targets and copied
 * flags share one index.
 */
#include "commands.h"
#include "file_selection.h"
#include "pending_folder.h"
#include "progress_line.h"
#include "terminal_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct GetOptions {
    std::vector<std::string> arguments;  // FILE... [DEST]
    bool force = false;
    bool dialog = false;
};

// Where the files go: a folder (each under its PC name), one file, or
// standard output ("-").
struct Destination {
    // The destination as typed, empty when none was given; an empty one means the current folder.
    std::string given;
    bool to_stdout = false;
    bool into_folder = false;
    fs::path folder;  // where the pending copies are made
};

// The last argument is the destination when there are several and it names
// no file on the player.
Destination destination_of(const Player& player, const Listing& listing, std::vector<std::string>& arguments) {
    Destination destination;
    // A lone argument is always taken as a file to get. With two or more, the last is removed from
    // the list only if it names nothing on the player; a path with a slash, such as ./b.mp3, never
    // does, so it is a destination even when the player holds b.mp3.
    if (arguments.size() >= 2) {
        if (!names_a_file(player, listing, arguments.back())) {
            destination.given = arguments.back();
            arguments.pop_back();
        }
    }
    std::error_code ignored;
    destination.to_stdout = destination.given == "-";
    destination.into_folder = !destination.to_stdout && (destination.given.empty() || fs::is_directory(destination.given, ignored));
    const char* temporary = std::getenv("TMPDIR");
    const fs::path parent = fs::path(destination.given).parent_path();
    // For a single target file this is the folder it will lie in: "out/x.mp3" gives "out", and a
    // bare "x.mp3" has no parent and gives ".".
    destination.folder = destination.to_stdout    ? fs::path(temporary != nullptr ? temporary : "/tmp")
                         : destination.into_folder ? fs::path(destination.given.empty() ? "." : destination.given)
                         : parent.empty()          ? fs::path(".")
                                                   : parent;
    return destination;
}

// Where each file goes; nothing is replaced without --force, and no two go
// to one name. Empty after saying why.
std::vector<fs::path> targets_of(Player& player, const std::vector<PlayerFile>& files, const Destination& destination,
                                 bool force) {
    std::error_code ignored;
    if (destination.to_stdout && files.size() > 1) {
        std::fprintf(stderr, "kesta: - takes one file\n");
        return {};
    }
    if (!destination.to_stdout && !destination.into_folder && files.size() > 1) {
        std::fprintf(stderr, "kesta: %s: no such folder (several files go into a folder)\n",
                     destination.given.c_str());
        return {};
    }
    if (!destination.to_stdout && !fs::is_directory(destination.folder, ignored)) {
        std::fprintf(stderr, "kesta: %s: no such folder\n", destination.folder.c_str());
        return {};
    }
    std::vector<fs::path> targets;
    for (const PlayerFile& file : files) {
        const fs::path target =
            destination.into_folder ? destination.folder / player.pc_name(file) : fs::path(destination.given);
        // The same file selected twice is caught here too, as both would have one PC name.
        if (std::find(targets.begin(), targets.end(), target) != targets.end()) {
            std::fprintf(stderr, "kesta: two files would both become %s; get them one at a time\n",
                         kesta_tools::terminal_safe(target.string()).c_str());
            return {};
        }
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing and needs --force.
        if (!destination.to_stdout && !force && fs::exists(fs::symlink_status(target, ignored))) {
            std::fprintf(stderr, "kesta: %s exists (--force replaces it)\n",
                         kesta_tools::terminal_safe(target.string()).c_str());
            return {};
        }
        targets.push_back(target);
    }
    return targets;
}

int get_files(Player& player, GetOptions options) {
    Listing listing;
    if (!player.list(listing)) return exit_failed;
    // This must come before select_files, because it takes the destination off the arguments,
    // which would otherwise be looked up as a file.
    const Destination destination = destination_of(player, listing, options.arguments);
    const std::optional<std::vector<PlayerFile>> files = select_files(player, listing, options.arguments);
    if (!files) return exit_failed;
    const std::vector<fs::path> targets = targets_of(player, *files, destination, options.force);
    // At least one argument is left after the destination is taken off, so an empty result can
    // only mean a refusal already reported.
    if (targets.empty()) return exit_failed;
    PendingFolder pending(destination.folder.string());
    if (!pending.ok()) {
        std::fprintf(stderr, "kesta: %s\n", pending.error().c_str());
        return exit_failed;
    }
    std::uint64_t total = 0;
    for (const PlayerFile& file : *files) total += file.size;
    std::vector<bool> copied;
    int status = exit_failed;
    {
        // The inner block ends the progress line's life before any of the messages below are
        // printed.
        ProgressLine progress(total);
        status = player.get(*files, pending.path(), options.dialog, progress, copied);
    }
    // The first file that did not arrive: which of its records is damaged, where the check can tell.
    if (status != exit_ok && copied.size() < files->size()) {
        // When the flags stop short, their count is the index of the first file without one: 2
        // flags for 5 files point at files[2].
        const PlayerFile& failed = (*files)[copied.size()];
        for (const std::string& line : player.damage_of(failed)) {
            std::fprintf(stderr, "kesta: %s: damaged record: %s\n", kesta_tools::terminal_safe(failed.name).c_str(),
                         kesta_tools::terminal_safe(line).c_str());
        }
    }
    // Files that arrived are delivered even when the copy as a whole failed; the failed status is
    // still returned at the end.
    for (std::size_t i = 0; i < copied.size() && i < files->size(); ++i) {
        if (!copied[i]) continue;
        // The pending copy is found by the same pc_name() under which the player's get stored it.
        const std::string written = player.pc_name((*files)[i]);
        if (destination.to_stdout ? !pending.send_to_stdout(written)
                                  : !pending.commit(written, targets[i].string(), options.force)) {
            std::fprintf(stderr, "kesta: %s\n", kesta_tools::terminal_safe(pending.error()).c_str());
            return exit_failed;
        }
        // With standard output as the destination no such line is printed, as it would mix with
        // the file's bytes.
        if (!destination.to_stdout) {
            std::printf("copied %s to %s\n", kesta_tools::terminal_safe((*files)[i].name).c_str(),
                        kesta_tools::terminal_safe(targets[i].string()).c_str());
        }
    }
    return status;
}

}  // namespace

void add_get(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("get", "copy files from the player");
    auto options = std::make_shared<GetOptions>();
    command->add_option("FILE", options->arguments,
                        "the files (each a name, or #INDEX as ls shows it), then where they go: a file (one FILE only), a folder "
                        "(each under its player name) or - for standard output; without it the current folder")
        ->required();
    command->add_flag("--force", options->force, "replace an existing destination");
    command->add_flag("--dialog", options->dialog,
                      "show the library's progress dialog (KESTA_UI=window|tty|headless) instead of the line");
    // The options are passed by value, so the argument taken off in destination_of leaves the
    // shared ones unchanged.
    command->callback([&state, options] { on_player(state, [&](Player& player) { return get_files(player, *options); }); });
}
