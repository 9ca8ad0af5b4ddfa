// put and get on the Y25/Y35: one library copy a file, its progress messages
// drawn on the progress line, or the library's own dialog with --dialog.
#include "family/flash_player.h"

#include "exit_status.h"
#include "progress_line.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {

// A window the copy sends its progress messages to: each one moves the
// progress line, and a Ctrl-C becomes the copy's Cancel before the next block.
class CopyWindow {
public:
    CopyWindow(FlashDevice* device, ProgressLine& progress)
        : device_(device), progress_(progress), window_(kesta_ext_create_window(&CopyWindow::procedure, this)) {}
    ~CopyWindow() { kesta_ext_destroy_window(window_); }
    CopyWindow(const CopyWindow&) = delete;
    CopyWindow& operator=(const CopyWindow&) = delete;
    KestaWindow* get() const { return window_; }

private:
    static intptr_t procedure(void* context, KestaWindow*, uint32_t message, uintptr_t, intptr_t lparam) {
        auto* self = static_cast<CopyWindow*>(context);
        if (message == TRANSFER_PROGRESS && lparam != 0) {
            if (ProgressLine::interrupted()) Y25_Break(self->device_, ERR_USER_BREAK);
            const auto& figures = *reinterpret_cast<const TransferProgress*>(lparam);
            self->progress_.show(figures.done, figures.total, figures.elapsed);
        }
        return 0;
    }

    FlashDevice* device_;
    ProgressLine& progress_;
    KestaWindow* window_;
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

}  // namespace

int FlashPlayer::put(const std::vector<PutItem>& items, bool dialog, ProgressLine& progress,
                     std::vector<bool>& copied) {
    for (const PutItem& item : items) {
        int done = 0;
        if (dialog) {
            // The library's own progress dialog, with its Cancel and Skip.
            done = Y25_CopyFileToKESTA(nullptr, device_, item.source.c_str(), item.stored_name.c_str()) >= 0;
        } else {
            progress.start_file(item.stored_name, item.size);
            const CopyWindow window(device_, progress);
            done = Y25_UDCopyFileToKESTA(window.get(), TRANSFER_PROGRESS, device_, item.source.c_str(),
                                           item.stored_name.c_str());
        }
        if (done == 0 || Y25_GetLastError(device_) != ERR_NONE) return failure("copying " + item.source);
        progress.end_file();
        copied.push_back(true);
    }
    return exit_ok;
}

int FlashPlayer::get(const std::vector<PlayerFile>& files, const std::string& folder, bool dialog,
                     ProgressLine& progress, std::vector<bool>& copied) {
    for (const PlayerFile& file : files) {
        std::string target = folder + "/" + pc_name(file);
        // The library adds ".WAV" to a voice recording's name itself.
        if (file.type == "pcm") target.resize(target.size() - 4);
        const auto index = static_cast<std::uint16_t>(file.index);
        int done = 0;
        if (dialog) {
            done = Y25_CopyFileFromKESTA(nullptr, device_, index, target.c_str()) == 1;
        } else {
            progress.start_file(file.name, file.size);
            const CopyWindow window(device_, progress);
            done = Y25_UDCopyFileFromKESTA(window.get(), TRANSFER_PROGRESS, device_, index, target.c_str());
        }
        const int error = Y25_GetLastError(device_);
        if (done == 0 || error != ERR_NONE) {
            const std::string what = "copying " + kesta_tools::terminal_safe(file.name) + " from the player";
            if (error == ERR_CRITICAL) {
                if (const auto why = write_failure(folder, file.size)) {
                    std::fprintf(stderr, "kesta: %s: %s\n", what.c_str(), why->c_str());
                    return exit_failed;
                }
            }
            return failure(what);
        }
        progress.end_file();
        copied.push_back(true);
    }
    return exit_ok;
}
