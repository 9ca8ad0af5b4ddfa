// info, format, refresh, play and speed on the older player.
#include "json_text.h"
#include "legacy_cli.h"
#include "player_session.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The flag is taken out of args first, so whatever is left over is a usage error, and no player
// call runs before that check. The directory's date and the bad block count come from one summary,
// the other values from separate library calls; both output forms use the same sources.
int legacy_info(const StationSession& station, std::vector<std::string> args) {
    const bool json = take_flag(args, "--json");
    if (!args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    KestaLegacySummary summary{};
    kesta_ext_legacy_summary(device, &summary);
    char port[12];
    std::snprintf(port, sizeof port, "0x%03x", station.port_base());
    char saved[16];
    std::snprintf(saved, sizeof saved, "%04d-%02d-%02d", summary.year, summary.month, summary.day);
    if (json) {
        // JSON carries plain numbers where the text form prints hexadecimal: a version of 0x0102
        // appears as 258 here and as 0x0102 below. A KB is 1000 bytes in both forms, rounded down,
        // so 32768 bytes count as 32.
        JsonObject info;
        info.text("backend", kesta_ext_backend_description())
            .text("port", port)
            .text("model", "legacy")
            .number("version", kesGetVersion(device))
            .number("banks", kesGetStatus(device) & 0xFFFF)
            .number("total_kb", kesGetTotal(device) / 1000)
            .number("free_kb", kesGetFree(device) / 1000)
            .number("files", kesGetFileNumbers(device))
            .number("places", kesGetMaxFileNumbers())
            .number("bad_blocks", summary.bad_blocks)
            .text("saved", saved);
        std::printf("%s\n", info.str().c_str());
        return exit_ok;
    }
    std::printf("port:         %s\n", port);
    std::printf("model:        docking station (older player), version 0x%04X\n", kesGetVersion(device));
    std::printf("banks:        0x%02X\n", kesGetStatus(device) & 0xFFFF);
    std::printf("total:        %u KB\n", kesGetTotal(device) / 1000);
    std::printf("free:         %u KB\n", kesGetFree(device) / 1000);
    std::printf("files:        %d of %d\n", kesGetFileNumbers(device), kesGetMaxFileNumbers());
    std::printf("bad blocks:   %d\n", summary.bad_blocks);
    std::printf("directory:    saved %s\n", saved);
    return exit_ok;
}

namespace {

// Runs the reset on a thread of its own and draws the surface test's
// progress from the block count the library keeps.
int reset_with_progress(LegacyDevice* device, int total_blocks) {
    // done is set after result and is all the loop looks at while the worker runs; result itself
    // is a plain int and may be read only after join().
    std::atomic<bool> done = false;
    int result = 0;
    std::thread worker([&] {
        result = kesReset(device, 0);
        done = true;
    });
    while (!done) {
        // Progress goes to stderr, so stdout keeps only the final line; the carriage return
        // redraws the same line about five times a second.
        std::fprintf(stderr, "\rsurface test: %d of %d blocks", kesta_ext_legacy_blocks_tested(device), total_blocks);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    worker.join();
    // The loop's last drawing can be 200 ms old when the worker ends, so the final count is drawn
    // once more, now with a newline.
    std::fprintf(stderr, "\rsurface test: %d of %d blocks\n", kesta_ext_legacy_blocks_tested(device), total_blocks);
    return result;
}

}  // namespace

// Both forms end in kesReset(), with 1 for the quick one and 0 for the one with a surface test,
// which runs on the progress thread. Without --yes the question must be confirmed; a refusal
// leaves the player as it was and still returns exit_failed, so a script can tell it from a
// finished format.
int legacy_format(const StationSession& station, std::vector<std::string> args) {
    const bool quick = take_flag(args, "--quick");
    const bool yes = take_flag(args, "--yes");
    if (!args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    const char* question = quick ? "Formatting deletes every file on the player."
                                 : "Formatting with a surface test overwrites every block of the player "
                                   "and deletes every file.";
    if (!yes && !confirmed(question)) {
        std::fprintf(stderr, "kesta: not formatted\n");
        return exit_failed;
    }
    // An error left by an earlier call could otherwise be taken for this reset's ERR_CRITICAL
    // below.
    kesClearLastError();
    const int total_blocks = static_cast<int>(kesGetTotal(device) / LEGACY_BLOCK_SIZE);
    const int result = quick ? kesReset(device, 1) : reset_with_progress(device, total_blocks);
    if (result != 1) {
        if (kesGetLastError() == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: formatting: a block does not keep what was written; the test stopped\n");
            return exit_failed;
        }
        return report_legacy_failure("formatting", device);
    }
    KestaLegacySummary summary{};
    kesta_ext_legacy_summary(device, &summary);
    // Blocks become KB of 1000 bytes: 1000 free blocks give 1000 * 32768 / 1000 = 32768 KB.
    std::printf("formatted%s; %d KB free, %d bad blocks\n", quick ? " (quick)" : "", summary.free_blocks * 32768 / 1000,
                summary.bad_blocks);
    return exit_ok;
}

int legacy_refresh(const StationSession& station, std::vector<std::string> args) {
    if (!args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    if (kesRefreshContents(device) == 1) {
        std::printf("the player holds the directory saved here\n");
        return exit_ok;
    }
    // A directory saved by something else is an answer, not a failure: it is reported with the
    // file count and ends in exit_ok. Other errors go to report_legacy_failure().
    if (kesta_ext_legacy_error_word() == ERR_PLAYER_CHANGED) {
        std::printf("the player's directory was not saved by this library (changed elsewhere); %d files\n",
                    kesGetFileNumbers(device));
        return exit_ok;
    }
    return report_legacy_failure("reading the directory", device);
}

int legacy_play(const StationSession& station, std::vector<std::string> args) {
    // The length limit comes before atoi(), which therefore sees three digits at most and cannot
    // overflow. 255 passes, 256 and -1 do not, and 007 is accepted as 7.
    if (args.size() != 1 || args[0].empty() || args[0].size() > 3 ||
        args[0].find_first_not_of("0123456789") != std::string::npos || std::atoi(args[0].c_str()) > 255) {
        return exit_usage;
    }
    if (kesPlay(station.device(), std::atoi(args[0].c_str())) != 1) {
        return report_legacy_failure("play", station.device());
    }
    std::printf("play %s sent\n", args[0].c_str());
    return exit_ok;
}

int legacy_speed(const StationSession& station, std::vector<std::string> args) {
    if (!args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    const std::uint32_t read_ms = kesGetReadTime(device);
    // A time of 0 ms alone is no failure; it becomes one only when the device also reports an
    // error. The write below is judged the same way.
    if (read_ms == 0 && kesta_ext_legacy_device_error(device) != ERR_NONE) {
        return report_legacy_failure("timing a read", device);
    }
    const std::uint32_t write_ms = kesGetWriteTime(device);
    if (write_ms == 0 && kesta_ext_legacy_device_error(device) != ERR_NONE) {
        return report_legacy_failure("timing a write", device);
    }
    std::printf("block read:   %u ms (32768 bytes)\n", read_ms);
    std::printf("block write:  %u ms (mean of three)\n", write_ms);
    return exit_ok;
}
