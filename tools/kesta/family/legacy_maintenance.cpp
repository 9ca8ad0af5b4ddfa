// rm, mv, check, repair, format and the station's own commands on the older player.
#include "family/legacy_player.h"

#include "ask.h"
#include "check_report.h"
#include "exit_status.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Keeps the order of the files given, which reorder() depends on; remove() sorts its own copy
// afterwards. The library's calls take 16-bit places, hence the cast.
std::vector<std::uint16_t> places_of(const std::vector<PlayerFile>& files) {
    std::vector<std::uint16_t> places;
    for (const PlayerFile& file : files) places.push_back(static_cast<std::uint16_t>(file.index));
    return places;
}

// Runs the reset on a thread of its own and draws the surface test's
// progress from the block count the library keeps.
int reset_with_progress(LegacyDevice* device, int total_blocks) {
    // Read by the drawing loop while the worker sets it, so it has to be atomic. The plain result
    // is safe without that because it is read only after the join.
    std::atomic<bool> done = false;
    int result = 0;
    std::thread worker([&] {
        result = kesReset(device, 0);
        done = true;
    });
    while (!done) {
        std::fprintf(stderr, "\rsurface test: %d of %d blocks", kesta_ext_legacy_blocks_tested(device), total_blocks);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    worker.join();
    // The loop's last line can be up to 200 ms old, so the count is drawn once more after the
    // join; the newline ends the line that the carriage returns kept redrawing.
    std::fprintf(stderr, "\rsurface test: %d of %d blocks\n", kesta_ext_legacy_blocks_tested(device), total_blocks);
    return result;
}

}  // namespace

int LegacyPlayer::remove(const std::vector<PlayerFile>& files) {
    std::vector<std::uint16_t> places = places_of(files);
    // The library refuses a place named twice; a file named twice is deleted once.
    std::sort(places.begin(), places.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first: places 5, 2, 5
    // become 2, 5, 5 and then 2, 5.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (kesDeleteFiles(device_, places.data(), static_cast<std::uint16_t>(places.size())) != 1) {
        // Asked only after the library has refused, to replace its bare error text with a message
        // that names the way out.
        if (kesta_ext_legacy_directory_damaged(device_) == 1) {
            std::fprintf(stderr,
                         "kesta: deleting: the player's directory is damaged (%s), so nothing was deleted; kesta check "
                         "shows the damage, and kesta format --quick makes a new, empty directory\n",
                         kesGetErrorString(ERR_CHECKSUM));
            return exit_failed;
        }
        return failure("deleting");
    }
    return exit_ok;
}

// Goes through list() and remove(), so the whole player is emptied in one library call. An empty
// listing is a success and sends nothing.
int LegacyPlayer::remove_all() {
    Listing listing;
    list(listing);
    return listing.files.empty() ? exit_ok : remove(listing.files);
}

int LegacyPlayer::rename(const PlayerFile& file, const std::string& name) {
    return kesRename(device_, file.index, name.c_str()) == 1 ? exit_ok : failure("renaming");
}

// Faults found do not change the return value: they arrive in faults through the callback. Only a
// directory that could not be read gives -1, which repair() turns into a failure.
int LegacyPlayer::check(FaultLines& faults) {
    // error_text() falls back on the library's last error, so one left by an earlier call could
    // otherwise be reported as this one's.
    kesClearLastError();
    if (kesta_ext_legacy_check(device_, FaultLines::add, &faults) < 0) {
        failure("reading the directory");
        return -1;
    }
    return 0;
}

// A count outside 0 to the directory's number of places can only come from damage, so it is given
// as 0 rather than passed on.
unsigned LegacyPlayer::checked_files() {
    const int files = kesGetFileNumbers(device_);
    return files > 0 && files <= kesGetMaxFileNumbers() ? static_cast<unsigned>(files) : 0;
}

// The status of the check made before is handed in as checked and returned unchanged when there is
// nothing to free. Once blocks were freed it no longer describes the player, so the result of a
// new check takes its place.
int LegacyPlayer::repair(bool yes, int checked) {
    if (!yes && !confirmed("Blocks marked in use that no file's chain holds are freed for new files.")) {
        std::fprintf(stderr, "kesta: nothing freed\n");
        return exit_failed;
    }
    std::vector<std::uint16_t> freed(2048);
    kesClearLastError();
    const std::int32_t count =
        kesta_ext_legacy_free_leaked_blocks(device_, freed.data(), static_cast<std::uint32_t>(freed.size()));
    if (count < 0) {
        if (kesta_ext_legacy_error_word() == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: the directory's checksum or a chain is damaged, so no block can be told "
                                 "unowned; nothing was freed\n");
            return exit_failed;
        }
        return failure("freeing the leaked blocks (nothing was freed)");
    }
    if (count == 0) {
        std::printf("no leaked blocks to free\n");
        return checked;
    }
    // The library filled only the first count entries; the rest are cut off so that the message
    // lists just the freed blocks.
    freed.resize(static_cast<std::size_t>(count));
    std::printf("freed %d leaked block%s:%s\nchecking again:\n", count, count == 1 ? "" : "s",
                block_numbers(freed).c_str());
    // A fresh collector, so that faults of the earlier check do not count in the new result.
    FaultLines again;
    if (check(again) < 0) return exit_failed;
    return print_check_result(again, checked_files());
}

// The mode is ignored here. A quick format calls the reset directly with 1; a full one passes 0
// from a worker thread while this one draws the progress of the surface test.
int LegacyPlayer::format(int, bool quick) {
    // Clears an old ERR_CRITICAL, which the test after a failed reset would take for a bad block
    // found in this run.
    kesClearLastError();
    const int total_blocks = static_cast<int>(kesGetTotal(device_) / LEGACY_BLOCK_SIZE);
    const int result = quick ? kesReset(device_, 1) : reset_with_progress(device_, total_blocks);
    if (result != 1) {
        if (kesGetLastError() == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: formatting: a block does not keep what was written; the test stopped\n");
            return exit_failed;
        }
        return failure("formatting");
    }
    KestaLegacySummary summary{};
    kesta_ext_legacy_summary(device_, &summary);
    // KB means 1000 bytes, as in describe(): 100 free blocks of 32768 bytes print as 3276 KB.
    std::printf("formatted%s; %d KB free, %d bad blocks\n", quick ? " (quick)" : "",
                summary.free_blocks * LEGACY_BLOCK_SIZE / 1000, summary.bad_blocks);
    return exit_ok;
}

// Prints the count from the library's summary; the rescan flag is ignored and no block is tested.
int LegacyPlayer::badblocks(bool) {
    KestaLegacySummary summary{};
    kesta_ext_legacy_summary(device_, &summary);
    std::printf("%d bad block%s\n", summary.bad_blocks, summary.bad_blocks == 1 ? "" : "s");
    return exit_ok;
}

// The sequence of the files is the request itself, so unlike in remove() the places are neither
// sorted nor stripped of repeats: files now at places 3 and 0 are sent as 3, 0.
int LegacyPlayer::reorder(const std::vector<PlayerFile>& files) {
    std::vector<std::uint16_t> order = places_of(files);
    if (kesRemapFileOrder(device_, order.data(), static_cast<std::uint16_t>(order.size())) != 1) {
        return failure("reordering (name each of the first files once)");
    }
    std::printf("reordered %zu files\n", order.size());
    return exit_ok;
}

int LegacyPlayer::refresh() {
    if (kesRefreshContents(device_) == 1) {
        std::printf("the player holds the directory saved here\n");
        return exit_ok;
    }
    // A directory saved elsewhere has still been read, so this answer counts as success, just as
    // in reload().
    if (kesta_ext_legacy_error_word() == ERR_PLAYER_CHANGED) {
        std::printf("the player's directory was not saved by this library (changed elsewhere); %d files\n",
                    kesGetFileNumbers(device_));
        return exit_ok;
    }
    return failure("reading the directory");
}

int LegacyPlayer::play(int number) {
    if (kesPlay(device_, number) != 1) return failure("play");
    std::printf("play %d sent\n", number);
    return exit_ok;
}

int LegacyPlayer::speed() {
    const std::uint32_t read_ms = kesGetReadTime(device_);
    // A time of 0 alone is not a failure, since it may be a real reading; it becomes one only when
    // the device also holds an error.
    if (read_ms == 0 && kesta_ext_legacy_device_error(device_) != ERR_NONE) return failure("timing a read");
    const std::uint32_t write_ms = kesGetWriteTime(device_);
    if (write_ms == 0 && kesta_ext_legacy_device_error(device_) != ERR_NONE) return failure("timing a write");
    std::printf("block read:   %u ms (32768 bytes)\n", read_ms);
    std::printf("block write:  %u ms (mean of three)\n", write_ms);
    return exit_ok;
}
