/*
 * Takes one dialog from msg_init_dialog to msg_destroy, either in the surface's own loop or by
 * turns of drawing, waiting and dispatching.
 */
#include "dialog/modal.h"

#include <poll.h>

namespace platform::dialog {
namespace {

// A terminal can change size without a message; look again this often.
constexpr int idle_wait_ms = 200;

}  // namespace

std::intptr_t run_modal(const DialogTemplate& layout, DialogProcedure procedure, Backend& backend) {
    const std::shared_ptr<window::MessageQueue> queue = window::MessageQueue::for_this_thread();
    Dialog dialog(layout, std::move(procedure));
    std::unique_ptr<Surface> surface = backend.show(dialog);
    window::send_message(dialog.window(), {window::msg_init_dialog});
    const bool ran = surface->run_own_loop();
    while (!ran && !dialog.ended()) {
        surface->update();
        // An update that ended the dialog must not lead into another wait.
        if (dialog.ended()) break;
        pollfd waits[2] = {{queue->wake_fd(), POLLIN, 0}, {surface->input_fd(), POLLIN, 0}};
        // A negative descriptor means there is no input to wait for now; messages are still
        // served.
        const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
        // revents mean nothing after a failed poll, such as one cut short by a signal, so the
        // round starts again.
        if (::poll(waits, count, idle_wait_ms) < 0) continue;
        queue->dispatch();
        if (count == 2 && (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) surface->read_input();
    }
    window::send_message(dialog.window(), {window::msg_destroy});
    surface.reset();
    return dialog.result();
}

}  // namespace platform::dialog
