// put and get on the Y25/Y35: one library copy a file, its progress on the
// progress line through the library's progress callback, or the library's
// own dialog with --dialog.
#include "family/flash_player.h"

#include "exit_status.h"
#include "pending_folder.h"
#include "progress_feed.h"
#include "progress_line.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <optional>
#include <utility>

// Copies the items in order and stops at the first failure. Each finished file adds one true to
// copied, so after an error the caller can tell which files arrived. copied has to come in empty,
// because its size also serves as the position of the current file.
int FlashPlayer::put(const std::vector<PutItem>& items, bool dialog, ProgressLine& progress,
                     std::vector<bool>& copied) {
    std::vector<std::uint64_t> sizes;
    for (const PutItem& item : items) sizes.push_back(item.size);
    std::optional<ProgressFeed> feed;
    if (!dialog) feed.emplace(progress, std::move(sizes));
    for (const PutItem& item : items) {
        int done = 0;
        if (dialog) {
            // The library's own progress dialog, with its Cancel and Skip.
            done = Y25_CopyFileToKESTA(nullptr, device_, item.source.c_str(), item.stored_name.c_str()) >= 0;
        } else {
            feed->next_copy_covers(copied.size(), 1);
            done = Y25_UDCopyFileToKESTA(nullptr, TRANSFER_PROGRESS, device_, item.source.c_str(),
                                           item.stored_name.c_str());
        }
        // A copy counts as done only when the call reports success and the device holds no error.
        // The feed's line is ended before failure() writes its message.
        if (done == 0 || Y25_GetLastError(device_) != ERR_NONE) {
            if (feed) feed->end_line();
            return failure("copying " + item.source);
        }
        copied.push_back(true);
    }
    return exit_ok;
}

// Mirrors put(): same order, same stop at the first failure, same use of copied, which has to
// start empty here as well.
int FlashPlayer::get(const std::vector<PlayerFile>& files, const std::string& folder, bool dialog,
                     ProgressLine& progress, std::vector<bool>& copied) {
    std::vector<std::uint64_t> sizes;
    for (const PlayerFile& file : files) sizes.push_back(file.size);
    std::optional<ProgressFeed> feed;
    if (!dialog) feed.emplace(progress, std::move(sizes));
    for (const PlayerFile& file : files) {
        // pc_name() ends a recording's name in ".WAV", so the last four characters come off again
        // below: "Memo.WAV" is handed over as "Memo". Without that the suffix would be doubled.
        std::string target = folder + "/" + pc_name(file);
        // The library adds ".WAV" to a voice recording's name itself.
        if (file.type == "pcm") target.resize(target.size() - 4);
        // These calls take the file's position in the listing, not its handle, so files must come
        // from a listing that still matches the player.
        const auto index = static_cast<std::uint16_t>(file.index);
        int done = 0;
        if (dialog) {
            done = Y25_CopyFileFromKESTA(nullptr, device_, index, target.c_str()) == 1;
        } else {
            feed->next_copy_covers(copied.size(), 1);
            done = Y25_UDCopyFileFromKESTA(nullptr, TRANSFER_PROGRESS, device_, index, target.c_str());
        }
        // Kept in a variable because the error decides both whether the copy failed and which
        // message fits.
        const int error = Y25_GetLastError(device_);
        if (done == 0 || error != ERR_NONE) {
            if (feed) feed->end_line();
            const std::string what = "copying " + kesta_tools::terminal_safe(file.name) + " from the player";
            // failure() words ERR_CRITICAL as damaged records on the player. When the folder's
            // disk explains the failed copy, that reason is printed instead, so the player is not
            // blamed for it.
            if (error == ERR_CRITICAL) {
                if (const auto why = disk_refusal(folder, file.size)) {
                    std::fprintf(stderr, "kesta: %s: %s\n", what.c_str(), why->c_str());
                    return exit_failed;
                }
            }
            return failure(what);
        }
        copied.push_back(true);
    }
    return exit_ok;
}
