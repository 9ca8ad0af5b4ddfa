#pragma once
// A docking-station batch: what it copies and how far it got. The export
// makes it, the check fills it, and the dialog's worker is handed it. Only
// whether a batch runs and the last batch's outcomes are library-wide:
// kesta_ext_legacy_batch_outcomes reads them after the batch has returned.

#include "copy/progress_report.h"
#include "legacy/legacy_device.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kesta::legacy {

inline constexpr std::size_t max_batch_files = entry_places;  // 63
inline constexpr std::size_t max_list_bytes = 16380;          // of the caller's file list read at most
inline constexpr std::size_t max_destination_length = 255;    // the destination folder's room

struct CopyJob {
    LegacyDevice* device = nullptr;
    std::uint32_t file_count = 0;
    std::uint32_t file_number = 0;  // 1-based, the file in progress
    std::uint32_t total_blocks = 0;
    std::uint32_t blocks_done = 0;
    std::uint32_t file_blocks = 0;
    std::uint32_t file_blocks_done = 0;
    std::uint32_t file_size = 0;
    std::uint32_t batch_bytes = 0;
    std::string destination_folder;  // copy from the player: as the caller gave it
    std::string destination_path;    // copy from the player: the PC file in progress
    std::string file_name;           // copy to the player: name and extension of the source
    std::vector<std::string> source_paths;
    std::string current_source;
    std::vector<std::uint16_t> places;
    std::uint32_t current_place = 0;
    std::uint32_t start_tick = 0;
    // What became of each file the worker reached, in batch order: 0 copied,
    // ERR_FILE_SKIPPED, ERR_USER_BREAK, or why it was passed over or failed.
    std::vector<std::int32_t> outcomes;
    // The host's progress callback, given the files as the check found them.
    copy::ProgressReport progress;
};

// Kept in the library's state (library_state.h).
struct BatchRecord {
    std::atomic<bool> running{false};
    std::vector<std::int32_t> last_outcomes;

    void reset();
};

// Claims the library's one batch; false while another batch runs (on another
// thread, or re-entered from the host's window during the modal loop). The
// last batch's outcomes are cleared.
bool begin_batch();
// Keeps the batch's outcomes for kesta_ext_legacy_batch_outcomes.
void keep_outcomes(const CopyJob& job);
void end_batch();
const std::vector<std::int32_t>& last_batch_outcomes();

// The library's one record of it, kept in LibraryState (defined there).
BatchRecord& batch_record();

}  // namespace kesta::legacy
