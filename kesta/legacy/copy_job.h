#pragma once
// The one docking-station batch in progress: what it copies, how far it got,
// and the word through which the dialog's Skip and Cancel reach the worker.
// Library-wide; a second batch is refused while one runs.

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
    // 0, ERR_USER_BREAK after Cancel, ERR_FILE_SKIPPED after Skip. Written by
    // the dialog's thread, read by the worker before each block.
    std::atomic<std::int32_t> cancel_word{0};
    // What became of each file the worker reached, in batch order: 0 copied,
    // ERR_FILE_SKIPPED, ERR_USER_BREAK, or why it was passed over or failed.
    std::vector<std::int32_t> outcomes;

    // The figures of a new batch; the running flag is left alone.
    void clear();
};

CopyJob& copy_job();

// Claims the job for a new batch; false while another batch runs (on another
// thread, or re-entered from the host's window during the modal loop).
bool begin_batch();
void end_batch();

}  // namespace kesta::legacy
