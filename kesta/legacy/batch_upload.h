#pragma once
// A batch of PC files to the older player: the check on the caller's
// thread, the worker that copies file after file, and the copy of one file.

#include "dialog/dialog.h"
#include "legacy/copy_job.h"

#include <cstdint>

namespace kesta::legacy {

// Takes the paths of the caller's list (each ended by a zero byte, the list
// by an empty path) into the job. False, with the shared last error set,
// for a list of more than 63 paths or one not ended within 16380 bytes.
bool take_file_list(CopyJob& job, const char* list);

// Every source opened (and closed again) for its size, the batch's blocks
// against the free blocks of the held directory; a refusal shows its
// message box. False when the batch must not start.
bool check_upload(CopyJob& job);

// The worker: loads the directory and copies each file, saving the directory
// after each. False when the directory could not be loaded or saved.
bool run_upload(CopyJob& job, platform::dialog::Dialog& dialog);

}  // namespace kesta::legacy
