#pragma once
// The messages other threads send to the windows of one thread. Each thread
// has one queue; a window made for a thread with a message loop (a dialog and
// its controls) is answered only on that thread. A send from another thread
// waits, like a function call, until the owner has run the window's
// procedure and hands back its result, so a record on the sender's stack may
// travel in lParam. The owner runs waiting messages whenever its loop
// dispatches; a sender that owns a queue of its own keeps answering its own
// waiting messages while it waits, so two threads sending to each other do
// not lock up. A closed queue (its thread is gone) answers every send with 0.

#include "window/message.h"

#include <cstdint>
#include <memory>

namespace platform::window {

class Window;

class MessageQueue {
public:
    // The queue of the calling thread, made on first use.
    static std::shared_ptr<MessageQueue> for_this_thread();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool owned_by_this_thread() const;
    // Readable while messages wait: a message loop polls it with its input.
    int wake_fd() const { return wake_fd_; }
    // Runs every waiting message, on the owner thread.
    void dispatch();
    // Blocks the calling (other) thread until the owner has run the message.
    std::intptr_t deliver(const std::shared_ptr<Window>& window, const Message& message);
    // Answers every waiting and later send with 0.
    void close();
    // Answers the waiting sends to a destroyed window with 0.
    void forget(const Window* window);

private:
    struct Pending;
    MessageQueue();
    bool has_waiting() const;

    struct State;
    std::unique_ptr<State> state_;
    int wake_fd_ = -1;
};

}  // namespace platform::window
