#include "commands.h"
#include "pending_file.h"
#include "player_session.h"
#include "progress_bar.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {

// The last part of a player name, as the library names a file it copies
// back: never a path that leaves the folder.
std::string local_name(const std::string& player_name) {
    const std::size_t cut = player_name.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? player_name : player_name.substr(cut + 1);
    return last.empty() || last == "." || last == ".." ? std::string("unnamed") : last;
}

struct GetOptions {
    std::string file;
    std::string destination;
    bool force = false;
    bool dialog = false;
};

// Why a copy failed with ERR_CRITICAL on the PC side, when the PC side is
// what failed: a disk without room for the file or a file-size limit below
// it. Otherwise the player's records of the file were found damaged.
std::optional<std::string> write_failure(const std::string& folder, std::uint64_t file_size) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0 && std::uint64_t{disk.f_bavail} * disk.f_frsize < file_size + 65536) {
        return "no space left on the disk of " + folder;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < file_size + 128) {
        return "the file-size limit (" + std::to_string(limit.rlim_cur) + " bytes) is below the file's size";
    }
    return std::nullopt;
}

int get_file(PlayerSession& session, const GetOptions& options) {
    FlashDevice* device = session.device();
    const std::string& selector = options.file;
    const std::optional<PlayerFile> file = session.find(selector);
    if (!file) return exit_failed;
    const int index = file->index;
    FileInfo info{};
    const unsigned type = Y25_GetFileInfoFromHandle(device, file->handle, &info);
    if (type == 0) return report_failure("reading the file's header", device);
    const bool voice = type == 'p';

    const bool to_stdout = options.destination == "-";
    namespace fs = std::filesystem;
    fs::path destination = options.destination.empty() || to_stdout ? fs::path(local_name(info.name))
                                                                     : fs::path(options.destination);
    std::error_code ignored;
    if (fs::is_directory(destination, ignored)) destination /= local_name(info.name);
    // The library adds ".WAV" to a voice recording's name.
    if (voice) destination += ".WAV";
    const fs::path folder = to_stdout ? fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")
                                      : destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    if (!to_stdout && !fs::is_directory(folder, ignored)) {
        std::fprintf(stderr, "kesta: %s: no such folder\n", folder.c_str());
        return exit_failed;
    }
    if (!to_stdout && !options.force && fs::exists(fs::symlink_status(destination, ignored))) {
        std::fprintf(stderr, "kesta: %s exists (--force replaces it)\n", destination.c_str());
        return exit_failed;
    }

    PendingFile pending(folder.string(), local_name(info.name), voice);
    if (!pending.ok()) {
        std::fprintf(stderr, "kesta: %s\n", pending.error().c_str());
        return exit_failed;
    }
    int copied = 0;
    if (options.dialog) {
        // The library's own progress dialog, with its Cancel and Skip.
        copied = Y25_CopyFileFromKESTA(nullptr, device, static_cast<uint16_t>(index), pending.copy_path().c_str()) == 1;
    } else {
        ProgressBar bar(device, selector);
        copied = Y25_UDCopyFileFromKESTA(bar.window(), ProgressBar::message, device, static_cast<uint16_t>(index),
                                         pending.copy_path().c_str());
    }
    const int error = Y25_GetLastError(device);
    if (copied == 0 || error != ERR_NONE) {
        const std::string what = "copying " + selector + " from the player";
        if (error == ERR_CRITICAL) {
            if (const auto why = write_failure(folder.string(), info.file_size)) {
                std::fprintf(stderr, "kesta: %s: %s\n", what.c_str(), why->c_str());
                return exit_failed;
            }
        }
        return report_failure(what.c_str(), device);
    }
    if (to_stdout ? !pending.send_to_stdout() : !pending.commit(destination.string(), options.force)) {
        std::fprintf(stderr, "kesta: %s\n", pending.error().c_str());
        return exit_failed;
    }
    if (!to_stdout) std::printf("copied %s to %s\n", selector.c_str(), destination.c_str());
    return exit_ok;
}

}  // namespace

void add_get(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("get", "copy a file from the player");
    auto options = std::make_shared<GetOptions>();
    command->add_option("FILE", options->file, "the file: its index or its name")->required();
    command->add_option("DEST", options->destination,
                        "where it goes: a file, a folder (under its player name) or - for standard output; "
                        "without DEST the current folder");
    command->add_flag("--force", options->force, "replace an existing DEST");
    command->add_flag("--dialog", options->dialog,
                      "show the library's progress dialog (KESTA_UI=window|tty|headless) instead of the bar");
    command->callback([&state, options] { on_player(state, [&](PlayerSession& s) { return get_file(s, *options); }); });
}
