// check [--repair [--yes]] on the older player: its directory, as block 0 holds it.
#include "check_report.h"
#include "legacy_cli.h"
#include "player_session.h"
#include "station_session.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

namespace {

// exit_ok or exit_failed, or exit_failed after saying block 0 could not be read.
int check_directory(LegacyDevice* device) {
    FaultLines faults;
    // Clears the shared last error first, because report_legacy_failure falls back on it and could
    // otherwise print one left by an earlier call.
    kesClearLastError();
    if (kesta_ext_legacy_check(device, FaultLines::add, &faults) < 0) {
        return report_legacy_failure("reading the directory", device);
    }
    const int files = kesGetFileNumbers(device);
    // A count outside 1 to the maximum is passed on as 0, so a negative number is never cast to
    // unsigned.
    return print_check_result(faults, files > 0 && files <= kesGetMaxFileNumbers() ? static_cast<unsigned>(files) : 0);
}

// `checked` is the result of the check made before the repair. It is returned when there was
// nothing to free; after blocks were freed the result comes from a second check instead.
int repair_directory(LegacyDevice* device, bool yes, int checked) {
    if (!yes && !confirmed("Blocks marked in use that no file's chain holds are freed for new files.")) {
        std::fprintf(stderr, "kesta: nothing freed\n");
        return exit_failed;
    }
    // The library fills this through a raw pointer, so it has its full size from the start and is
    // cut down to the returned count afterwards.
    std::vector<std::uint16_t> freed(2048);
    kesClearLastError();
    const std::int32_t count =
        kesta_ext_legacy_free_leaked_blocks(device, freed.data(), static_cast<std::uint32_t>(freed.size()));
    if (count < 0) {
        if (kesta_ext_legacy_error_word() == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: the directory's checksum or a chain is damaged, so no block can be told "
                                 "unowned; nothing was freed\n");
            return exit_failed;
        }
        return report_legacy_failure("freeing the leaked blocks (nothing was freed)", device);
    }
    if (count == 0) {
        std::printf("no leaked blocks to free\n");
        return checked;
    }
    freed.resize(static_cast<std::size_t>(count));
    std::printf("freed %d leaked block%s:%s\nchecking again:\n", count, count == 1 ? "" : "s",
                block_numbers(freed).c_str());
    return check_directory(device);
}

}  // namespace

int legacy_check(const StationSession& station, std::vector<std::string> args) {
    const bool repair = take_flag(args, "--repair");
    const bool yes = take_flag(args, "--yes");
    // --yes only answers the question --repair asks, so alone it is a usage error.
    if (!args.empty() || (yes && !repair)) return exit_usage;
    // The check runs first in either case, so its findings are printed before the question about
    // freeing blocks.
    const int checked = check_directory(station.device());
    return repair ? repair_directory(station.device(), yes, checked) : checked;
}
