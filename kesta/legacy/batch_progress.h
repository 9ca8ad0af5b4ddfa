#pragma once
// What a batch's worker shows as it goes: the line of the file in progress
// in the dialog (also a debug note), and after every block both bars, the
// two amounts and the host's progress callback.

#include "dialog/dialog.h"
#include "legacy/copy_job.h"

#include <string>

namespace kesta::legacy {

void show_file_line(platform::dialog::Dialog& dialog, const std::string& line);
// One more block of the file in progress has moved.
void block_moved(CopyJob& job, platform::dialog::Dialog& dialog);

}  // namespace kesta::legacy
