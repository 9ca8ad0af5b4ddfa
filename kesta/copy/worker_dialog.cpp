#include "copy/worker_dialog.h"

#include "copy/cancel_word.h"
#include "dialog/backend_choice.h"
#include "dialog/modal.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "resources/dialog_ids.h"
#include "resources/dialogs.h"

#include <atomic>
#include <poll.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kesta::copy {
namespace {

namespace win = platform::window;
using platform::dialog::Dialog;

constexpr int worker_niceness = -5;
// How often the dialog's thread looks at the worker while it waits for it.
constexpr int worker_poll_ms = 50;

void raise_priority() {
    // Only where the system allows it; a copy at normal priority still works.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), worker_niceness);
}

class Worker {
public:
    explicit Worker(const WorkerDialog& plan) : plan_(plan) {}

    void start(Dialog& dialog) {
        const win::Handle target = dialog.window();
        try {
            thread_ = std::thread([this, &dialog, target] { run(dialog, target); });
        } catch (const std::system_error&) {
            close(target, plan_.failed(ERR_HOST_MEMORY));
        }
    }

    // The worker holds the dialog by reference, so it has to end before the
    // dialog does. It may still be sending to the dialog, which is answered
    // meanwhile.
    void stop_and_join() {
        if (!thread_.joinable()) return;
        if (plan_.early_end_stops_worker && !result_given_.load()) request_stop(ERR_USER_BREAK);
        const std::shared_ptr<win::MessageQueue> queue = win::MessageQueue::for_this_thread();
        while (!finished_.load()) {
            pollfd wait{queue->wake_fd(), POLLIN, 0};
            ::poll(&wait, 1, worker_poll_ms);
            queue->dispatch();
        }
        thread_.join();
    }

private:
    void run(Dialog& dialog, win::Handle target) {
        std::uintptr_t result = 0;
        try {
            raise_priority();
            result = plan_.work(dialog);
        } catch (...) {
            // An exception must not end the process from a thread of the library.
            result = plan_.failed(errors::stopped_by_exception("copy worker", errors::Store::none));
        }
        result_given_ = true;
        close(target, result);
        finished_ = true;
    }

    static void close(win::Handle dialog, std::uintptr_t wparam) {
        win::send_message(dialog, {win::msg_close, wparam, 0});
    }

    const WorkerDialog& plan_;
    std::thread thread_;
    std::atomic<bool> result_given_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace

std::intptr_t run_worker_dialog(const WorkerDialog& plan) {
    Worker worker(plan);
    const auto procedure = [&](Dialog& dialog, const win::Message& message) -> bool {
        switch (message.id) {
            case win::msg_init_dialog:
                plan.initialise(dialog);
                worker.start(dialog);
                return true;
            case win::msg_command: {
                const int id = static_cast<int>(message.wparam & 0xFFFF);
                if (id == resources::cancel_button) request_stop(ERR_USER_BREAK);
                if (id == resources::skip_button) request_stop(ERR_FILE_SKIPPED);
                return id == resources::cancel_button || id == resources::skip_button;
            }
            case win::msg_close:
                if (!dialog.ended()) dialog.end(plan.result_of_close(message.wparam));
                return true;
            case win::msg_destroy:
                worker.stop_and_join();
                return true;
            default:
                return false;
        }
    };
    const std::intptr_t result = platform::dialog::run_modal(*resources::dialog_template(plan.number), procedure,
                                                             *platform::dialog::ui_backend());
    // msg_destroy has joined the worker; a thread left joinable would end the process.
    worker.stop_and_join();
    return result;
}

}  // namespace kesta::copy
