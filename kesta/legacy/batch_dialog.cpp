#include "legacy/batch_dialog.h"

#include "copy/worker_dialog.h"
#include "errors/error_stores.h"
#include "legacy/batch_outcome.h"
#include "resources/dialog_ids.h"

namespace kesta::legacy {

using platform::dialog::Dialog;
using resources::batch_ids;

int run_batch_dialog(int number, CopyJob& job, BatchWorker worker) {
    bool ran_to_end = false;  // written by the worker, read once it has been joined
    copy::WorkerDialog plan;
    plan.number = number;
    plan.early_end_stops_worker = true;
    plan.initialise = [](Dialog& dialog) {
        // The animation's clip is not among the library's resources: the control stays empty.
        for (const int bar : {batch_ids.batch_bar, batch_ids.file_bar}) {
            dialog.set_progress_range(bar, 0, 100);
            dialog.set_progress_position(bar, 0);
        }
    };
    plan.work = [&](Dialog& dialog) -> std::uintptr_t {
        ran_to_end = worker(job, dialog);
        job.progress.end_batch();
        return ran_to_end ? 1 : 0;
    };
    plan.failed = [](std::int32_t error) -> std::uintptr_t {
        errors::set_shared_error(error);
        return 0;
    };
    plan.result_of_close = [](std::uintptr_t wparam) { return static_cast<std::intptr_t>(wparam & 0xFFFF); };
    copy::run_worker_dialog(plan);
    keep_outcomes(job);
    report_first_failure(job);
    return ran_to_end ? 1 : 0;
}

}  // namespace kesta::legacy
