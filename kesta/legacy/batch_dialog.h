#pragma once
// The modal progress dialog of a docking-station batch (103 or 104) with its
// worker thread. Skip and Cancel set the job's cancel word, which the worker
// reads before each block; a close from outside (the window manager, Escape)
// is Cancel. The dialog ends only once the worker has finished with the
// device.

#include "dialog/dialog.h"

#include <functional>

namespace kesta::legacy {

// The worker runs the batch on its own thread, reporting to the dialog, and
// returns whether the batch ran to its end. The result: 1 when it did, 0 when
// it did not or no thread could be had (ERR_HOST_MEMORY in the shared store).
int run_batch_dialog(int number, std::function<bool(platform::dialog::Dialog&)> worker);

}  // namespace kesta::legacy
