#include "legacy/batch_dialog.h"

#include "dialog/backend_choice.h"
#include "dialog/modal.h"
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "legacy/copy_job.h"
#include "resources/dialog_ids.h"
#include "resources/dialogs.h"

#include <atomic>
#include <poll.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kesta::legacy {
namespace {

namespace win = platform::window;
using platform::dialog::Dialog;
using resources::batch_ids;

constexpr int worker_niceness = -5;
constexpr int worker_poll_ms = 50;

void raise_priority() {
    // Only where the system allows it; a batch at normal priority still works.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), worker_niceness);
}

struct Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> ran_to_end{false};
};

// The worker still uses the device and reports to the dialog: it is asked to
// stop and waited for, its reports answered meanwhile.
void stop_and_join(Worker& worker) {
    if (!worker.thread.joinable()) return;
    if (!worker.finished.load()) copy_job().cancel_word.store(ERR_USER_BREAK);
    const std::shared_ptr<win::MessageQueue> queue = win::MessageQueue::for_this_thread();
    while (!worker.finished.load()) {
        pollfd wait{queue->wake_fd(), POLLIN, 0};
        ::poll(&wait, 1, worker_poll_ms);
        queue->dispatch();
    }
    worker.thread.join();
}

void start(Worker& worker, Dialog& dialog, const std::function<bool(Dialog&)>& run) {
    const win::Handle target = dialog.window();
    try {
        worker.thread = std::thread([&worker, &dialog, &run, target] {
            bool verdict = false;
            try {
                raise_priority();
                verdict = run(dialog);
            } catch (...) {
                // An exception must not end the process from a thread of the library.
                errors::stopped_by_exception("batch worker", errors::Store::shared);
            }
            worker.ran_to_end = verdict;
            win::send_message(target, {win::msg_close, verdict ? 1u : 0u, 0});
            worker.finished = true;
        });
    } catch (const std::system_error&) {
        errors::set_shared_error(ERR_HOST_MEMORY);
        dialog.end(0);
    }
}

}  // namespace

int run_batch_dialog(int number, std::function<bool(Dialog&)> run) {
    Worker worker;
    const auto procedure = [&](Dialog& dialog, const win::Message& message) -> bool {
        switch (message.id) {
            case win::msg_init_dialog:
                // The animation's clip is not among the library's resources: the control stays empty.
                for (const int bar : {batch_ids.batch_bar, batch_ids.file_bar}) {
                    dialog.set_progress_range(bar, 0, 100);
                    dialog.set_progress_position(bar, 0);
                }
                start(worker, dialog, run);
                return true;
            case win::msg_command: {
                const int id = static_cast<int>(message.wparam & 0xFFFF);
                if (id == resources::cancel_button) copy_job().cancel_word.store(ERR_USER_BREAK);
                if (id == resources::skip_button) copy_job().cancel_word.store(ERR_FILE_SKIPPED);
                return id == resources::cancel_button || id == resources::skip_button;
            }
            case win::msg_close:
                if (!dialog.ended()) dialog.end(static_cast<std::intptr_t>(message.wparam & 0xFFFF));
                return true;
            case win::msg_destroy:
                stop_and_join(worker);
                return true;
            default:
                return false;
        }
    };
    platform::dialog::run_modal(*resources::dialog_template(number), procedure, *platform::dialog::ui_backend());
    // msg_destroy has joined the worker; a thread left joinable would end the process.
    stop_and_join(worker);
    return worker.ran_to_end.load() ? 1 : 0;
}

}  // namespace kesta::legacy
