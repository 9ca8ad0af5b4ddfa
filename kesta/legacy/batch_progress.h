#pragma once
// What a batch's worker shows in its dialog: the line of the file in
// progress (also a debug note), both bars and the two amounts after every
// block.

#include "dialog/dialog.h"
#include "legacy/copy_job.h"

#include <string>

namespace kesta::legacy {

// "Copy %s to KESTA(%d/%d)...." or "Copy %s from KESTA(%d/%d)....".
std::string file_line(const char* direction, const std::string& name, std::uint32_t number, std::uint32_t count);
std::string total_text(std::uint32_t batch_bytes);  // "  Total: %d Kb"
std::string moved_text(std::uint32_t blocks_done);  // "Process: %d Kb"

void show_file_line(platform::dialog::Dialog& dialog, const std::string& line);
void show_progress(const CopyJob& job, platform::dialog::Dialog& dialog);

}  // namespace kesta::legacy
