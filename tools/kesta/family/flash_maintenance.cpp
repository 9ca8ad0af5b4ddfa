// rm, mv, check, repair, format, badblocks and ratings on the Y25/Y35.
#include "family/flash_player.h"

#include "ask.h"
#include "check_report.h"
#include "exit_status.h"
#include "family/flash_estimate.h"
#include "wait_line.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

// Works in two stages: every file is queried for deletion first, then one flush carries out the
// whole set. A query that fails returns before the flush.
int FlashPlayer::remove(const std::vector<PlayerFile>& files) {
    // The packing of the link blocks after a delete can take a while: it is
    // estimated from the listing (taken before the queries, as a listing
    // reloads the map), which only a terminal's progress line needs.
    Listing all;
    // Without a terminal the listing is skipped altogether; then, or when it fails, the estimate
    // is 0.
    const bool listed = WaitLine::possible() && list(all);
    bool damaged = false;
    for (const PlayerFile& file : files) {
        // Cleared for each file because the query can return 1 and still leave ERR_CRITICAL
        // behind; an older error would otherwise be pinned on this file.
        Y25_SetLastError(device_, ERR_NONE);
        if (Y25_QueryDeleteFileBlock(device_, file.handle) != 1) return failure("reading a file's blocks");
        // The file goes, but blocks its damaged records name that are not
        // provably its own stay as they are.
        if (Y25_GetLastError(device_) == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: %s: its records are damaged; blocks not provably its own were left alone\n",
                         kesta_tools::terminal_safe(file.name).c_str());
            // Remembered rather than returned, so the other files are still deleted; the command
            // then ends with exit_failed although the flush succeeded.
            damaged = true;
        }
    }
    WaitLine wait("deleting " + std::to_string(files.size()) + " file" + (files.size() == 1 ? "" : "s"),
                  listed ? flash_estimate::remove(device_, model_.library_model, all.files, files) : 0);
    const bool flushed = Y25_FlushDeleteFile(device_, 1) == 1;
    wait.finish();
    if (!flushed) return failure("writing the memory map");
    return damaged ? exit_failed : exit_ok;
}

int FlashPlayer::remove_all() {
    return Y25_DeleteAllFiles(device_) == 1 ? exit_ok : failure("deleting every file");
}

int FlashPlayer::rename(const PlayerFile& file, const std::string& name) {
    // 280 is the one return taken as success here, unlike the 1 that most neighbouring calls give.
    if (Y25_Rename(device_, static_cast<std::uint16_t>(file.index), name.c_str()) != 280) return failure("renaming");
    return exit_ok;
}

// Returns -1 when the check could not run and 0 when it ran, whether or not it found faults. Those
// are in faults, so a caller must look at both.
int FlashPlayer::check(FaultLines& faults) {
    Y25_SetLastError(device_, ERR_NONE);
    const unsigned count = Y25_GetFileCounts(device_);
    std::int32_t checked = 0;
    {
        // The inner block ends the wait line before failure() or the caller prints anything.
        const WaitLine wait("checking " + std::to_string(count) + " file" + (count == 1 ? "" : "s"),
                            flash_estimate::check(device_, model_.library_model));
        checked = kesta_ext_check_media(device_, FaultLines::add, &faults);
    }
    if (checked < 0) {
        failure("checking the player");
        return -1;
    }
    // Keeps a player opened with a damaged map from being reported as consistent when the media
    // check itself adds no line.
    if (map_damaged_ && faults.lines.empty()) faults.lines.emplace_back("the memory map was found damaged");
    return 0;
}

// Runs the check of the whole player on each call and keeps the lines about one file. For handle
// 420 the prefix is "file 0x01A4: ", 13 characters, and it is cut from the lines returned. An
// empty result means either no faults for this file or a check that could not run.
std::vector<std::string> FlashPlayer::damage_of(const PlayerFile& file) {
    FaultLines faults;
    if (kesta_ext_check_media(device_, FaultLines::add, &faults) < 0) return {};
    // The check names a file by its link block, which is its handle.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "file 0x%04X: ", file.handle);
    std::vector<std::string> lines;
    for (const std::string& line : faults.lines) {
        if (line.starts_with(prefix)) lines.push_back(line.substr(std::string(prefix).size()));
    }
    return lines;
}

// The count comes from the map, so with a damaged one no files are claimed as checked.
unsigned FlashPlayer::checked_files() { return map_damaged_ ? 0 : Y25_GetFileCounts(device_); }

namespace {

// The first call passes no buffer and only asks for the count; the second fills a vector of that
// size.
std::vector<std::uint16_t> leaked_blocks(FlashDevice* device) {
    const std::int32_t count = kesta_ext_leaked_blocks(device, nullptr, 0);
    std::vector<std::uint16_t> blocks(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0) kesta_ext_leaked_blocks(device, blocks.data(), static_cast<std::uint32_t>(blocks.size()));
    return blocks;
}

}  // namespace

// Frees leaked blocks and mends the map copies in one library call, then checks again. checked is
// the status of the check made before, handed back unchanged when there is nothing to do.
int FlashPlayer::repair(bool yes, int checked) {
    if (map_damaged_) {
        std::fprintf(stderr, "kesta: the memory map is damaged, so nothing was freed\n");
        return exit_failed;
    }
    const std::vector<std::uint16_t> leaked = leaked_blocks(device_);
    // A copy of the map that is damaged or behind (or a map write that did
    // not land) is mended by the same call: it writes both copies anew.
    std::string map_text;
    const int state = map_state(device_, map_text);
    // States 1 and 3 are the ones that writing both copies can mend. State 2, a map that is read
    // only, is not among them.
    const bool copies_to_mend = state == 1 || state == 3;
    if (leaked.empty()) std::printf("no leaked blocks to free\n");
    if (leaked.empty() && !copies_to_mend) return checked;
    const std::string question =
        leaked.empty() ? "the map's two copies are written anew from the one that serves (" + map_text + ")."
                       : std::to_string(leaked.size()) + " block" + (leaked.size() == 1 ? "" : "s") +
                             " no file provably owns; those no file lists are freed for new files.";
    // A refusal ends with exit_failed, so a script can tell it from a repair that ran.
    if (!yes && !confirmed(question.c_str())) {
        std::fprintf(stderr, "kesta: nothing freed\n");
        return exit_failed;
    }
    // Sized for every leaked block, and cut down below to the number really freed. It is empty
    // when only the map copies need mending, and the call is still made for their sake.
    std::vector<std::uint16_t> freed(leaked.size());
    Y25_SetLastError(device_, ERR_NONE);
    const std::int32_t count =
        kesta_ext_free_leaked_blocks(device_, freed.data(), static_cast<std::uint32_t>(freed.size()));
    if (count < 0) return failure("freeing the leaked blocks (nothing was freed)");
    freed.resize(static_cast<std::size_t>(count));
    if (copies_to_mend) std::printf("mended the map: both copies written\n");
    if (!leaked.empty()) std::printf("freed %d leaked block%s%s%s\n", count, count == 1 ? "" : "s", count == 0 ? "" : ":",
                block_numbers(freed).c_str());
    // With 5 blocks leaked and 3 freed, 2 are reported as left.
    if (leaked.size() > freed.size()) {
        std::printf("left %zu block%s that damaged files still list; deleting those files (kesta rm) frees what is "
                    "theirs, and a second repair the rest\n",
                    leaked.size() - freed.size(), leaked.size() - freed.size() == 1 ? "" : "s");
    }
    std::printf("checking again:\n");
    // The exit status comes from this fresh check, not from the number of blocks freed: faults
    // that remain still make the command fail.
    FaultLines again;
    if (check(again) < 0) return exit_failed;
    return print_check_result(again, checked_files());
}

// The second argument goes unused, in keeping with has(), which denies quick_format for these
// players.
int FlashPlayer::format(int mode, bool) {
    Y25_SetLastError(device_, ERR_NONE);
    // The outcome is read from the device's last error, which is why it is cleared just before.
    Y25_Format(device_, mode);
    if (Y25_GetLastError(device_) != ERR_NONE) return failure("formatting");
    // The player formats on its own; a minute is far more than it needs.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Y25_CheckFormatDone(device_) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "kesta: the player is still busy after a minute\n");
            return exit_failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked a second time because the format can also fail after it was started, while the loop
    // was waiting.
    if (Y25_GetLastError(device_) != ERR_NONE) return failure("formatting");
    std::printf("formatted (mode %d); %u files\n", mode, Y25_GetFileCounts(device_));
    return exit_ok;
}

// The list is printed with or without a rescan, so after one it shows the blocks that are still
// bad.
int FlashPlayer::badblocks(bool rescan) {
    if (rescan) {
        const unsigned bad = Y25_GetBadBlockNumbers(device_);
        std::int32_t retested = 0;
        {
            const WaitLine wait("re-testing " + std::to_string(bad) + " bad block" + (bad == 1 ? "" : "s"),
                                flash_estimate::bad_block_test(device_, model_.library_model));
            retested = Y25_ScanAndCorrectBadBlocks(device_);
        }
        // Zero blocks retested is an error only while bad blocks remain; on a player without any
        // it is the normal answer.
        if (retested == 0 && Y25_GetBadBlockNumbers(device_) != 0) return failure("writing the memory map");
    }
    // The library is given no buffer length, so this size has to cover the longest list it can
    // return.
    std::vector<std::uint16_t> blocks(8192);
    const unsigned count = Y25_GetBadBlockList(device_, blocks.data());
    std::printf("%u bad block%s", count, count == 1 ? "" : "s");
    for (unsigned i = 0; i < count; ++i) std::printf("%s0x%04x", i == 0 ? ": " : " ", blocks[i]);
    std::printf("\n");
    return exit_ok;
}

// Writes the ratings first when values are given, then reads them back in either case, so what is
// printed is what the player holds.
int FlashPlayer::ratings(const PlayerFile& file, const std::optional<std::vector<unsigned>>& values) {
    const auto index = static_cast<std::uint16_t>(file.index);
    // Zeroed, so a list shorter than the record writes zeros for the rest.
    MusicRatingsRecord record{};
    constexpr std::size_t value_count = sizeof record.values / sizeof record.values[0];
    constexpr std::size_t word_count = sizeof record.words / sizeof record.words[0];
    if (values) {
        // The list fills the byte values first and then the 16-bit words: position value_count
        // lands in words[0]. Entries beyond both are ignored. The casts keep only the low bits, so
        // callers must pass numbers that fit.
        for (std::size_t i = 0; i < values->size() && i < value_count + word_count; ++i) {
            if (i < value_count) {
                record.values[i] = static_cast<std::uint8_t>((*values)[i]);
            } else {
                record.words[i - value_count] = static_cast<std::uint16_t>((*values)[i]);
            }
        }
        if (Y25_SetMusicRatingsAndRequests(device_, index, &record) != 1) return failure("writing the ratings");
    }
    if (Y25_GetMusicRatingsAndRequests(device_, index, &record) != 1) return failure("reading the ratings");
    std::printf("values:");
    for (std::uint8_t value : record.values) std::printf(" %u", value);
    std::printf("\nwords: ");
    for (std::size_t i = 0; i < word_count; ++i) std::printf(" %u", unsigned{record.words[i]});
    std::printf("\n");
    return exit_ok;
}
