/*
 * Runs a copy on a worker thread while a modal dialog on the calling thread shows its progress.
 * Each public function fills a CopyDialogPlan with what differs between the two directions, and
 * run_copy_dialog drives both through the same message procedure. The worker starts on
 * msg_init_dialog, runs the check and then the copy, and reports by messages; TRANSFER_COMPLETE
 * turns into msg_close, which fixes the result. The worker uses the plan, the dialog and locals of
 * run_copy_dialog by reference, so it is joined before that function returns.
 */
#include "transfer/progress_dialog.h"

#include "audio/pc_file.h"
#include "dialog/backend_choice.h"
#include "dialog/modal.h"
#include "errors/export_guard.h"
#include "link/break_request.h"
#include "link/device_check.h"
#include "link/flash_device.h"
#include "resources/dialog_ids.h"
#include "resources/dialogs.h"
#include "transfer/copy_to_player.h"
#include "transfer/progress_texts.h"
#include "transfer/window_observer.h"

#include <atomic>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kesta::transfer {
namespace {

namespace win = platform::window;
using platform::dialog::Dialog;

using resources::cancel_button;
using resources::CopyDialogIds;
using resources::copy_from_player_ids;
using resources::copy_to_player_ids;
using resources::skip_button;

// Negative niceness asks for more processor time than the default of 0.
constexpr int worker_niceness = -5;
// How often the dialog's thread looks at the worker while it waits for it.
constexpr int worker_poll_ms = 50;

// The functions in a plan may capture locals of the function that builds it by reference. That
// holds because run_copy_dialog blocks that function until the worker has been joined.
struct CopyDialogPlan {
    int number;
    CopyDialogIds ids;
    FlashDevice* device;
    // The checks and the run, on the worker, reporting to the observer.
    std::function<bool(TransferObserver&)> check;
    // Called on the worker, and only after check has returned true.
    std::function<void()> run;
    // Dialog 121 names the destination (as the caller gave it) with each progress.
    const char* shown_destination = nullptr;
    // Runs on the dialog's thread before the worker starts, so the worker's first reports cannot
    // be overwritten by the starting texts.
    std::function<void(Dialog&)> initialise;
    // Turns the wParam of msg_close into the result of the modal dialog.
    std::function<std::intptr_t(std::uintptr_t)> result_of_close;
};

// On Linux, PRIO_PROCESS with a thread id changes that one thread, so this must be called from the
// worker itself; the dialog's thread keeps its priority.
void raise_priority() {
    // Only where the system allows it; a copy at normal priority still works.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), worker_niceness);
}

// While nothing is done yet, or the speed is still unknown, the time and speed texts stay as they
// are; the progress bar is set every time.
void show_progress(Dialog& dialog, const CopyDialogIds& ids, const TransferProgress& progress, const char* destination) {
    if (progress.done != 0) {
        if (const auto texts = progress_texts(progress.total, progress.done, progress.elapsed)) {
            dialog.set_text(ids.total_time, texts->total_time);
            dialog.set_text(ids.remaining_time, texts->remaining_time);
            dialog.set_text(ids.speed, texts->speed);
        }
        if (destination != nullptr) dialog.set_text(ids.name, destination);
    }
    dialog.set_progress_position(ids.progress, static_cast<int>(progress.percent));
}

// The worker holds the dialog by reference, so it has to end before the dialog
// does. It may still be sending to the dialog, which is answered meanwhile.
void wait_for_worker(std::thread& worker, const std::atomic<bool>& finished) {
    // If the thread could not be created, nobody would ever set the flag and the loop below would
    // not end.
    if (!worker.joinable()) return;
    const std::shared_ptr<win::MessageQueue> queue = win::MessageQueue::for_this_thread();
    while (!finished.load()) {
        // Storing the flag does not signal this descriptor, so the timeout limits how late the end
        // of the worker is noticed; a message arriving ends the wait early.
        pollfd wait{queue->wake_fd(), POLLIN, 0};
        ::poll(&wait, 1, worker_poll_ms);
        queue->dispatch();
    }
    // The flag is the worker's last store, so the join waits only for the thread to return.
    worker.join();
}

// Blocks until the dialog has ended and returns what result_of_close made of the closing message.
std::intptr_t run_copy_dialog(const CopyDialogPlan& plan) {
    std::thread worker;
    std::atomic<bool> worker_finished = false;
    const auto start_worker = [&](Dialog& dialog) {
        const win::Handle target = dialog.window();
        const CopyDialogIds ids = plan.ids;
        try {
            // The target and ids are copied because they are locals of start_worker, which returns
            // while the thread is still running. What is captured by reference lives until the
            // join.
            worker = std::thread([&plan, target, ids, &dialog, &worker_finished] {
                try {
                    raise_priority();
                    WindowObserver observer(target, [&dialog, ids](std::uint32_t total) {
                        dialog.set_text(ids.size, size_text(total));
                    });
                    // On success the run itself sends TRANSFER_COMPLETE; only a failed check needs
                    // it sent from here.
                    if (plan.check(observer)) {
                        plan.run();
                    } else {
                        // Checks that fail on the worker still end the dialog, with their error.
                        observer.send(TRANSFER_COMPLETE, static_cast<std::uintptr_t>(plan.device->last_error), 0);
                    }
                } catch (...) {
                    // An exception must not end the process from a thread of the library.
                    const std::int32_t error = link::stopped_by_exception("copy worker", plan.device);
                    // Goes straight to msg_close, since the exception may have come before an
                    // observer existed to report through.
                    win::send_message(target, {win::msg_close, static_cast<std::uintptr_t>(error), 0});
                }
                // Reached after a normal end and after a caught exception alike; wait_for_worker
                // depends on it.
                worker_finished = true;
            });
        } catch (const std::system_error&) {
            // Stored on the device as well as sent, because the dialog for copying from the player
            // takes its result from last_error and ignores the message's value.
            plan.device->last_error = ERR_HOST_MEMORY;
            win::send_message(target, {win::msg_close, static_cast<std::uintptr_t>(ERR_HOST_MEMORY), 0});
        }
    };

    // Handles both dialogs; returning false leaves a message to the dialog's default handling.
    const auto procedure = [&](Dialog& dialog, const win::Message& message) -> bool {
        switch (message.id) {
            case win::msg_init_dialog:
                plan.initialise(dialog);
                start_worker(dialog);
                return true;
            case win::msg_command: {
                // The low 16 bits of the wParam hold the control's id, the high bits a
                // notification code.
                const int id = static_cast<int>(message.wparam & 0xFFFF);
                // Neither button ends the dialog here: it stays open until a closing message
                // arrives, so the worker can finish its current step and report.
                if (id == cancel_button) link::request_break(ERR_USER_BREAK);
                if (id == skip_button) link::request_break(ERR_FILE_SKIPPED);
                return id == cancel_button || id == skip_button;
            }
            case TRANSFER_PROGRESS:
                // The lParam carries the address of the sender's record, which is read during this
                // call and not kept.
                show_progress(dialog, plan.ids, *reinterpret_cast<const TransferProgress*>(message.lparam),
                              plan.shown_destination);
                return true;
            case TRANSFER_COMPLETE:
                win::send_message(dialog.window(), {win::msg_close, message.wparam, 0});
                return true;
            case win::msg_close:
                // The first close decides the result; a later msg_close cannot replace it.
                if (!dialog.ended()) dialog.end(plan.result_of_close(message.wparam));
                return true;
            case win::msg_destroy:
                // The wait belongs here, while the dialog object still exists, as the worker may
                // still be setting texts in it.
                wait_for_worker(worker, worker_finished);
                return true;
            default:
                return false;
        }
    };
    const std::intptr_t result = platform::dialog::run_modal(*resources::dialog_template(plan.number), procedure,
                                                             *platform::dialog::ui_backend());
    // msg_destroy has joined the worker; a thread left joinable would end the process.
    if (worker.joinable()) worker.join();
    return result;
}

// Gives 0 when the file cannot be opened or has no known size, so the dialog shows "0KB" instead
// of failing before the check has run.
std::uint32_t size_of(const std::string& path) {
    const audio::File file = audio::File::open(path.c_str(), audio::OpenMode::read_shared);
    const std::optional<std::uint64_t> size = file.is_open() ? file.size() : std::nullopt;
    return size ? static_cast<std::uint32_t>(*size) : 0;
}

}  // namespace

std::intptr_t copy_to_player_dialog(FlashDevice* device, const std::string& source_path,
                                    const std::string& player_name) {
    CopyDialogPlan plan;
    plan.number = resources::copy_to_player_dialog;
    plan.ids = copy_to_player_ids;
    plan.device = device;
    plan.check = [&](TransferObserver& observer) {
        return check_copy_to_player(observer, TRANSFER_PROGRESS, device, source_path.c_str(), player_name.c_str());
    };
    // The job is fetched when the run begins, not when the plan is built, because the check comes
    // in between.
    plan.run = [] { run_copy_to_player(current_job()); };
    plan.initialise = [&](Dialog& dialog) {
        dialog.set_text(copy_to_player_ids.name, source_path);
        dialog.set_text(copy_to_player_ids.size, size_text(size_of(source_path)));
        dialog.set_progress_range(copy_to_player_ids.progress, 0, 100);
    };
    // Going through 32 bits restores the sign: a wParam of 0xFFFFFFFF becomes -1, not 4294967295.
    plan.result_of_close = [](std::uintptr_t wparam) { return static_cast<std::intptr_t>(static_cast<std::int32_t>(wparam)); };
    return run_copy_dialog(plan);
}

std::intptr_t copy_from_player_dialog(FlashDevice* device, FileChoice choice, std::uint16_t index_or_handle,
                                      const char* destination) {
    // A std::string cannot be built from null, so null becomes empty here; the check still tests
    // the original pointer and receives null.
    const std::string destination_copy = destination != nullptr ? destination : "";
    CopyDialogPlan plan;
    plan.number = resources::copy_from_player_dialog;
    plan.ids = copy_from_player_ids;
    plan.device = device;
    plan.check = [&](TransferObserver& observer) {
        return check_copy_from_player(observer, TRANSFER_PROGRESS, device, choice, index_or_handle,
                                      destination != nullptr ? destination_copy.c_str() : nullptr);
    };
    plan.run = [] { run_copy_from_player(current_job()); };
    // Points into destination_copy, which outlives the dialog. For a null destination it is an
    // empty text, not null, so show_progress then sets an empty name.
    plan.shown_destination = destination_copy.c_str();
    // The name stays blank until the first progress with bytes done fills it in.
    plan.initialise = [](Dialog& dialog) { dialog.set_text(copy_from_player_ids.name, ""); };
    // Reads the device's last error when the dialog closes, so that error must be set before any
    // msg_close is sent.
    plan.result_of_close = [device](std::uintptr_t) -> std::intptr_t {
        const std::int32_t error = device->last_error;
        // An error of -2 comes out as 65534, so callers cannot test this result for a negative
        // value.
        return error == ERR_NONE ? win::id_ok : (error & 0xFFFF);
    };
    return run_copy_dialog(plan);
}

}  // namespace kesta::transfer
