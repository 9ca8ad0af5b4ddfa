#include "commands.h"
#include "pending_file.h"
#include "player_session.h"
#include "progress_bar.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/statvfs.h>

namespace {

// The last part of a player name, as the library names a file it copies
// back: never a path that leaves the folder.
std::string local_name(const std::string& player_name) {
    const std::size_t cut = player_name.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? player_name : player_name.substr(cut + 1);
    return last.empty() || last == "." || last == ".." ? std::string("unnamed") : last;
}

// Why a copy whose PC side failed did not get its bytes onto the disk.
std::string write_failure(const std::string& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail < 64) return "no space left on the disk of " + folder;
    return "the file could not be written in full (disk full or file-size limit)";
}

}  // namespace

int run_get(std::vector<std::string> args) {
    const int model = take_model_option(args);
    const bool force = take_flag(args, "--force");
    if (model < 0 || args.empty() || args.size() > 2) return exit_usage;
    PlayerSession session(model);
    FlashDevice* device = session.device();
    if (device == nullptr) return exit_no_player;
    const int index = session.index_of(args[0]);
    if (index < 0) return exit_failed;
    FileInfo info{};
    const unsigned type = Y25_GetFileInfoFromHandle(device, session.handle_of(args[0]), &info);
    if (type == 0) return report_failure("reading the file's header", device);
    const bool voice = type == 'p';

    const bool to_stdout = args.size() == 2 && args[1] == "-";
    namespace fs = std::filesystem;
    fs::path destination = args.size() == 2 && !to_stdout ? fs::path(args[1]) : fs::path(local_name(info.name));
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
    if (!to_stdout && !force && fs::exists(fs::symlink_status(destination, ignored))) {
        std::fprintf(stderr, "kesta: %s exists (--force replaces it)\n", destination.c_str());
        return exit_failed;
    }

    PendingFile pending(folder.string(), local_name(info.name), voice);
    if (!pending.ok()) {
        std::fprintf(stderr, "kesta: %s\n", pending.error().c_str());
        return exit_failed;
    }
    int copied = 0;
    {
        ProgressBar bar(device, args[0]);
        copied = Y25_UDCopyFileFromKESTA(bar.window(), ProgressBar::message, device, static_cast<uint16_t>(index),
                                         pending.copy_path().c_str());
    }
    const int error = Y25_GetLastError(device);
    if (copied == 0 || error != ERR_NONE) {
        const std::string what = "copying " + args[0] + " from the player";
        if (error == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: %s: %s\n", what.c_str(), write_failure(folder.string()).c_str());
            return exit_failed;
        }
        return report_failure(what.c_str(), device);
    }
    if (to_stdout ? !pending.send_to_stdout() : !pending.commit(destination.string(), force)) {
        std::fprintf(stderr, "kesta: %s\n", pending.error().c_str());
        return exit_failed;
    }
    if (!to_stdout) std::printf("copied %s to %s\n", args[0].c_str(), destination.c_str());
    return exit_ok;
}
