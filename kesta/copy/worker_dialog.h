#pragma once
// The modal progress dialog of a copy with its worker thread, for both
// families' templates. The worker starts once the dialog is set up and runs
// the copy, reporting to the dialog's controls (each a message the dialog's
// thread answers); its result closes the dialog. Cancel and Skip set the
// cancel word, which the worker tests between blocks. The dialog returns
// only once the worker has finished with the device.

#include "dialog/dialog.h"

#include <cstdint>
#include <functional>

namespace kesta::copy {

struct WorkerDialog {
    int number = 0;  // the dialog template
    // Whether a dialog ended before its worker's result (by the host) asks the
    // worker to stop, or lets it run to its end.
    bool early_end_stops_worker = false;
    // On the dialog's thread, before the worker starts.
    std::function<void(platform::dialog::Dialog&)> initialise;
    // On the worker: the copy. Its result is the wParam of the close.
    std::function<std::uintptr_t(platform::dialog::Dialog&)> work;
    // The work threw, or no thread could be had for it: keeps the error
    // where the family keeps its failures and gives the close's wParam.
    std::function<std::uintptr_t(std::int32_t error)> failed;
    // The dialog's result from the close's wParam.
    std::function<std::intptr_t(std::uintptr_t)> result_of_close;
};

std::intptr_t run_worker_dialog(const WorkerDialog& plan);

}  // namespace kesta::copy
