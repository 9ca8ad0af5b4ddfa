#pragma once
// Windows: a window is a procedure behind an opaque handle, and sending it a
// message is a synchronous call that returns the procedure's result. A window
// made without a queue answers on whichever thread sends to it; one made with
// a thread's queue always answers on that thread (message_queue.h). Handles
// are checked: a send to a handle that is not, or no longer, a window does
// nothing and returns 0.

#include "window/message.h"
#include "window/message_queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::window {

class Window;
using Handle = Window*;
using Procedure = std::function<std::intptr_t(Handle, const Message&)>;

class Window {
public:
    Window(Procedure procedure, std::shared_ptr<MessageQueue> queue)
        : procedure_(std::move(procedure)), queue_(std::move(queue)) {}

    // 0 once the window is destroyed: a message that was waiting in a queue
    // must not reach a procedure whose owner is gone.
    std::intptr_t call(const Message& message) { return alive_ ? procedure_(this, message) : 0; }
    MessageQueue* queue() const { return queue_.get(); }
    void kill() { alive_ = false; }
    bool alive() const { return alive_; }

private:
    std::atomic<bool> alive_ = true;
    Procedure procedure_;
    std::shared_ptr<MessageQueue> queue_;
};

Handle create_window(Procedure procedure, std::shared_ptr<MessageQueue> queue = nullptr);
// Later sends to the handle return 0; a message being handled runs to its end.
void destroy_window(Handle window);
bool is_window(Handle window);
std::intptr_t send_message(Handle window, const Message& message);

}  // namespace platform::window
