#pragma once
// A batch of player files to a PC folder: the check on the caller's thread,
// the worker, and the copy of one file.

#include "dialog/dialog.h"
#include "legacy/copy_job.h"

namespace kesta::legacy {

// Every place must name a file of the held directory with bytes in it; the
// batch's blocks are counted file by file. False (no message) otherwise.
bool check_download(CopyJob& job);

// The worker: loads the directory and copies each file into the
// destination's folder under a name that cannot leave it. False when the
// directory could not be loaded.
bool run_download(CopyJob& job, platform::dialog::Dialog& dialog);

}  // namespace kesta::legacy
