#pragma once
// A checked docking-station batch run in its modal progress dialog (103 or
// 104) by the copy engine's worker dialog. Skip and Cancel set the cancel
// word, which the worker reads after each block; a close from outside (the
// window manager, Escape, the host ending the dialog) is Cancel. The dialog
// ends only once the worker has finished with the device.

#include "dialog/dialog.h"
#include "legacy/copy_job.h"

namespace kesta::legacy {

using BatchWorker = bool (*)(CopyJob& job, platform::dialog::Dialog& dialog);

// Hands the job to `worker` on the dialog's worker thread; the worker says
// whether the batch ran to its end. Afterwards the job's outcomes are kept
// and the first failure is left in the shared last error. The result: 1 when
// the batch ran to its end, 0 when it did not or no thread could be had
// (ERR_HOST_MEMORY in the shared store).
int run_batch_dialog(int number, CopyJob& job, BatchWorker worker);

}  // namespace kesta::legacy
