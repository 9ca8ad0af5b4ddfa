#include "commands.h"
#include "progress_bar.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct PutOptions {
    std::vector<std::string> sources;
    std::string name;
    bool dialog = false;
    bool force = false;
};

// The name a file gets on the player: the one given, else the PC file's own.
// A PC file's name may hold '\', which the library takes as a folder
// separator: the player keeps what follows the last one, and the user is told.
std::string stored_name(const std::string& source, const std::string& name) {
    if (!name.empty()) return name;
    const std::size_t slash = source.find_last_of('/');
    const std::string own = slash == std::string::npos ? source : source.substr(slash + 1);
    const std::size_t backslash = own.find_last_of('\\');
    if (backslash == std::string::npos) return own;
    std::fprintf(stderr, "kesta: warning: %s\n", kesta_tools::terminal_safe(player_name_problem(own)).c_str());
    return own.substr(backslash + 1);
}

// A name that is not UTF-8 is stored with '_' for each byte that is not (the
// library's rule: the player would cut it at the first 0xFF), and a name
// longer than the player holds is stored cut (on a character boundary); the
// user is told the name it will have.
std::string fitted_name(FlashDevice* device, const std::string& source, const std::string& name) {
    std::vector<char> buffer(name.size() + 1);
    kesta_ext_stored_name(name.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    const std::string text = buffer.data();
    const std::string fitted = cut_name(text, name_capacity(device));
    if (text != name.substr(0, text.size())) {
        std::fprintf(stderr, "kesta: warning: %s: the name is not UTF-8 text; it is stored as '%s'\n",
                     kesta_tools::terminal_safe(source).c_str(), kesta_tools::terminal_safe(fitted).c_str());
    }
    if (fitted.size() < name.size()) {
        std::fprintf(stderr, "kesta: warning: %s: %s; it is stored as '%s'\n", kesta_tools::terminal_safe(source).c_str(),
                     name_length_problem(device, name).c_str(), kesta_tools::terminal_safe(fitted).c_str());
    }
    return fitted;
}

// The player keeps an mp3 from its first MPEG frame on: a file named .mp3
// without one loses its leading bytes, which the user should hear of first.
void warn_if_not_mpeg(const std::string& source, const std::string& name) {
    const bool named_mp3 = name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".mp3") == 0;
    // A file that cannot be read gets its own error from the copy; a readable
    // one is asked for its first frame header.
    if (!named_mp3 || Y25_GetFileSize(source.c_str()) == 0 || mp3Detect(source.c_str(), 1) != 0) return;
    std::fprintf(stderr,
                 "kesta: warning: %s is named .mp3 but holds no MPEG audio; the player keeps an mp3 from its "
                 "first audio frame on, so its leading bytes would be cut\n",
                 source.c_str());
}

// A second file of a name already on the player is made only on request:
// commands that take a name could no longer tell the two apart.
bool name_is_free(PlayerSession& session, const std::string& name, bool force) {
    const std::vector<int> indexes = session.indexes_named(name);
    if (indexes.empty()) return true;
    std::fprintf(stderr, "kesta: %s is already on the player (index %d)%s\n", name.c_str(), indexes.front(),
                 force ? "; adding a second file of that name" : "; --force adds a second file of that name");
    return force;
}

int put_files(PlayerSession& session, const PutOptions& options) {
    FlashDevice* device = session.device();
    if (const std::string problem = name_length_problem(device, options.name); !problem.empty()) {
        std::fprintf(stderr, "kesta: --as %s: %s\n", kesta_tools::terminal_safe(options.name).c_str(), problem.c_str());
        return exit_failed;
    }
    CopyBatch batch;
    for (const std::string& source : options.sources) batch.total += Y25_GetFileSize(source.c_str());
    for (const std::string& source : options.sources) {
        const std::string stored = fitted_name(device, source, stored_name(source, options.name));
        if (stored.empty()) {
            std::fprintf(stderr, "kesta: %s: %s\n", kesta_tools::terminal_safe(source).c_str(),
                         player_name_problem(stored).c_str());
            return exit_failed;
        }
        const char* name = stored.c_str();
        if (!name_is_free(session, stored, options.force)) return exit_failed;
        warn_if_not_mpeg(source, stored);
        int copied = 0;
        if (options.dialog) {
            // The library's own progress dialog, with its Cancel and Skip.
            copied = Y25_CopyFileToKESTA(nullptr, device, source.c_str(), name) >= 0;
        } else {
            ProgressBar bar(device, source, batch);
            copied = Y25_UDCopyFileToKESTA(bar.window(), ProgressBar::message, device, source.c_str(), name);
        }
        if (copied == 0 || Y25_GetLastError(device) != ERR_NONE) {
            const std::string what = "copying " + source;
            return report_failure(what.c_str(), device);
        }
        batch.done_before += Y25_GetFileSize(source.c_str());
    }
    std::printf("copied %zu file%s; %u KB free\n", options.sources.size(), options.sources.size() == 1 ? "" : "s",
                Y25_GetFreePages(device) * 512 / 1000);
    return exit_ok;
}

}  // namespace

void add_put(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand(
        "put", "copy files to the player (Ctrl-C cancels; --dialog shows the library's progress dialog)");
    auto options = std::make_shared<PutOptions>();
    command->add_option("FILE", options->sources, "the files to copy")->required();
    command->add_option("--as", options->name, "the name on the player (one FILE only)")
        ->check(CLI::Validator([](std::string& name) { return player_name_problem(name); }, "NAME"));
    command->add_flag("--force", options->force, "copy even when a file of that name is on the player");
    command->add_flag("--dialog", options->dialog, "the library's progress dialog (KESTA_UI=window|tty|headless)");
    command->callback([&state, options] {
        if (!options->name.empty() && options->sources.size() > 1) {
            throw CLI::ValidationError("--as", "names one file only, but " + std::to_string(options->sources.size()) +
                                                   " FILEs were given");
        }
        on_player(state, [&](PlayerSession& session) { return put_files(session, *options); });
    });
}
