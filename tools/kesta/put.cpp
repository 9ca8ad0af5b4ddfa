#include "commands.h"
#include "file_selection.h"
#include "player_names.h"
#include "progress_line.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

struct PutOptions {
    std::vector<std::string> sources;
    std::string name;
    bool dialog = false;
    bool force = false;
};

std::uint64_t size_of(const std::string& path) {
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

// Why the file cannot be opened for reading; empty when it can.
std::string unreadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

// The name a file gets on the player: the one given, else the PC file's own.
// A PC file's name may hold '\', which the library takes as a folder
// separator: the player keeps what follows the last one, and the user is told.
std::string stored_name(const std::string& source, const std::string& name) {
    if (!name.empty()) return name;
    const std::string own = std::filesystem::path(source).filename().string();
    const std::size_t backslash = own.find_last_of('\\');
    if (backslash == std::string::npos) return own;
    std::fprintf(stderr, "kesta: warning: %s\n", kesta_tools::terminal_safe(player_name_problem(own)).c_str());
    return own.substr(backslash + 1);
}

// A name that is not UTF-8 is stored with '_' for each byte that is not (the
// library's rule: a Y25/Y35 would cut it at the first 0xFF), and a name
// longer than the player holds is stored cut (on a character boundary); the
// user is told the name it will have.
std::string fitted_name(const Player& player, const std::string& source, const std::string& name) {
    std::vector<char> buffer(name.size() + 1);
    kesta_ext_stored_name(name.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    const std::string text = buffer.data();
    const std::string fitted = cut_name(text, player.name_room());
    if (text != name.substr(0, text.size())) {
        std::fprintf(stderr, "kesta: warning: %s: the name is not UTF-8 text; it is stored as '%s'\n",
                     kesta_tools::terminal_safe(source).c_str(), kesta_tools::terminal_safe(fitted).c_str());
    }
    if (fitted.size() < name.size()) {
        std::fprintf(stderr, "kesta: warning: %s: %s; it is stored as '%s'\n",
                     kesta_tools::terminal_safe(source).c_str(), name_length_problem(player.name_room(), name).c_str(),
                     kesta_tools::terminal_safe(fitted).c_str());
    }
    return fitted;
}

// The player keeps an mp3 from its first MPEG frame on: a file named .mp3
// without one loses its leading bytes, which the user should hear of first.
void warn_if_not_mpeg(const std::string& source, const std::string& name) {
    const bool named_mp3 = name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".mp3") == 0;
    // A file that cannot be read gets its own error from the copy; a readable
    // one is asked for its first frame header.
    if (!named_mp3 || size_of(source) == 0 || mp3Detect(source.c_str(), 1) != 0) return;
    std::fprintf(stderr,
                 "kesta: warning: %s is named .mp3 but holds no MPEG audio; the player keeps an mp3 from its "
                 "first audio frame on, so its leading bytes would be cut\n",
                 kesta_tools::terminal_safe(source).c_str());
}

// A second file of a name already on the player is made only on request:
// commands that take a name could no longer tell the two apart.
bool name_is_free(const Player& player, const Listing& listing, const std::string& name, bool force) {
    const std::vector<const PlayerFile*> named = files_named(player, listing, name);
    if (named.empty()) return true;
    std::fprintf(stderr, "kesta: %s is already on the player (index %d)%s\n", kesta_tools::terminal_safe(name).c_str(),
                 named.front()->index,
                 force ? "; adding a second file of that name" : "; --force adds a second file of that name");
    return force;
}

// Where the family lets the tool choose the names, each is checked and
// fitted before the first copy; elsewhere the library names the files.
bool choose_names(Player& player, const PutOptions& options, std::vector<PutItem>& items) {
    if (!options.name.empty()) {
        if (!player.has(Feature::chosen_names)) {
            lacks_command(player, "put --as");
            return false;
        }
        if (const std::string problem = name_length_problem(player.name_room(), options.name); !problem.empty()) {
            std::fprintf(stderr, "kesta: --as %s: %s\n", kesta_tools::terminal_safe(options.name).c_str(),
                         problem.c_str());
            return false;
        }
    }
    Listing listing;
    if (player.has(Feature::chosen_names) && !player.list(listing)) return false;
    for (PutItem& item : items) {
        if (!player.has(Feature::chosen_names)) continue;
        item.stored_name = fitted_name(player, item.source, stored_name(item.source, options.name));
        if (item.stored_name.empty()) {
            std::fprintf(stderr, "kesta: %s: %s\n", kesta_tools::terminal_safe(item.source).c_str(),
                         player_name_problem(item.stored_name).c_str());
            return false;
        }
        if (!name_is_free(player, listing, item.stored_name, options.force)) return false;
    }
    return true;
}

int put_files(Player& player, const PutOptions& options) {
    std::vector<PutItem> items;
    std::uint64_t total = 0;
    for (const std::string& source : options.sources) {
        std::error_code ignored;
        const std::filesystem::file_status status = std::filesystem::status(source, ignored);
        if (std::filesystem::is_directory(status)) {
            std::fprintf(stderr, "kesta: %s: a folder; put copies files\n", kesta_tools::terminal_safe(source).c_str());
            return exit_failed;
        }
        // A pipe or a device has no length to copy and may never end (the
        // station's copy would wait on a pipe for good); a missing file is
        // left to the copy, which names it.
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            std::fprintf(stderr, "kesta: %s: not a regular file; put copies files\n",
                         kesta_tools::terminal_safe(source).c_str());
            return exit_failed;
        }
        // The copy would take a file it may not read for a missing one.
        if (const std::string why = unreadable(source); std::filesystem::exists(status) && !why.empty()) {
            std::fprintf(stderr, "kesta: %s: %s\n", kesta_tools::terminal_safe(source).c_str(), why.c_str());
            return exit_failed;
        }
        // Neither family keeps a file of no bytes; said here, once, for both.
        if (std::filesystem::is_regular_file(status) && size_of(source) == 0) {
            std::fprintf(stderr, "kesta: %s: the file is empty (0 bytes); the player keeps no empty files\n",
                         kesta_tools::terminal_safe(source).c_str());
            return exit_failed;
        }
        items.push_back({source, std::filesystem::path(source).filename().string(), size_of(source)});
        total += items.back().size;
    }
    if (!choose_names(player, options, items)) return exit_failed;
    for (const PutItem& item : items) warn_if_not_mpeg(item.source, item.stored_name);
    std::vector<bool> copied;
    int status = exit_failed;
    {
        ProgressLine progress(total);
        status = player.put(items, options.dialog, progress, copied);
    }
    const auto arrived = static_cast<std::size_t>(std::count(copied.begin(), copied.end(), true));
    if (status == exit_ok || arrived > 0) {
        std::printf("copied %zu of %zu file%s; %llu KB free\n", arrived, items.size(), items.size() == 1 ? "" : "s",
                    static_cast<unsigned long long>(player.free_bytes() / 1000));
    }
    return status;
}

}  // namespace

void add_put(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand(
        "put", "copy files to the player (Ctrl-C cancels; --dialog shows the library's progress dialog)");
    auto options = std::make_shared<PutOptions>();
    command->add_option("FILE", options->sources, "the files to copy")->required();
    command->add_option("--as", options->name, "the name on the player (one FILE only; Y25 and Y35)")
        ->check(CLI::Validator([](std::string& name) { return player_name_problem(name); }, "NAME"));
    command->add_flag("--force", options->force, "copy even when a file of that name is on the player");
    command->add_flag("--dialog", options->dialog, "the library's progress dialog (KESTA_UI=window|tty|headless)");
    command->callback([&state, options] {
        if (!options->name.empty() && options->sources.size() > 1) {
            throw CLI::ValidationError("--as", "names one file only, but " + std::to_string(options->sources.size()) +
                                                   " FILEs were given");
        }
        on_player(state, [&](Player& player) { return put_files(player, *options); });
    });
}
