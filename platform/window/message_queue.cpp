#include "window/message_queue.h"

#include "window/window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::window {
namespace {

// One lock and one signal for every queue: cross-thread sends are few (a
// progress message per block), and a waiting sender must wake both for its
// answer and for messages to its own queue.
std::mutex& lock() {
    static std::mutex instance;
    return instance;
}

std::condition_variable& changed() {
    static std::condition_variable instance;
    return instance;
}

}  // namespace

struct MessageQueue::Pending {
    std::shared_ptr<Window> window;
    Message message;
    std::intptr_t result = 0;
    bool done = false;
};

struct MessageQueue::State {
    std::thread::id owner = std::this_thread::get_id();
    std::deque<Pending*> waiting;
    bool closed = false;
};

namespace {

// Keeps the thread's queue as long as the thread runs and closes it when the
// thread ends, so windows left behind answer 0 instead of holding senders.
struct ThreadQueue {
    std::shared_ptr<MessageQueue> queue;
    ~ThreadQueue() {
        if (queue != nullptr) queue->close();
    }
};
thread_local ThreadQueue this_thread;

}  // namespace

std::shared_ptr<MessageQueue> MessageQueue::for_this_thread() {
    if (this_thread.queue == nullptr) this_thread.queue = std::shared_ptr<MessageQueue>(new MessageQueue);
    return this_thread.queue;
}

MessageQueue::MessageQueue() : state_(std::make_unique<State>()), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MessageQueue::~MessageQueue() {
    close();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool MessageQueue::owned_by_this_thread() const { return state_->owner == std::this_thread::get_id(); }

bool MessageQueue::has_waiting() const { return !state_->waiting.empty(); }

void MessageQueue::close() {
    const std::lock_guard guard(lock());
    state_->closed = true;
    for (Pending* pending : state_->waiting) pending->done = true;
    state_->waiting.clear();
    changed().notify_all();
}

void MessageQueue::forget(const Window* window) {
    const std::lock_guard guard(lock());
    std::erase_if(state_->waiting, [window](Pending* pending) {
        if (pending->window.get() != window) return false;
        pending->done = true;
        return true;
    });
    changed().notify_all();
}

void MessageQueue::dispatch() {
    std::unique_lock guard(lock());
    while (!state_->waiting.empty()) {
        Pending* pending = state_->waiting.front();
        state_->waiting.pop_front();
        guard.unlock();
        const std::intptr_t result = pending->window->call(pending->message);
        guard.lock();
        pending->result = result;
        pending->done = true;
        changed().notify_all();
    }
    std::uint64_t count = 0;
    if (wake_fd_ >= 0 && ::read(wake_fd_, &count, sizeof count) < 0) {
        // Nothing was signalled since the last time: the counter is empty.
    }
}

std::intptr_t MessageQueue::deliver(const std::shared_ptr<Window>& window, const Message& message) {
    Pending pending{window, message};
    const std::shared_ptr<MessageQueue> own = this_thread.queue;
    std::unique_lock guard(lock());
    if (state_->closed || !window->alive()) return 0;
    state_->waiting.push_back(&pending);
    changed().notify_all();  // the owner may itself be waiting on a send
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0 && ::write(wake_fd_, &one, sizeof one) < 0) {
        // The counter is full of earlier signals; the owner wakes all the same.
    }
    while (!pending.done) {
        if (own != nullptr && own->has_waiting()) {
            guard.unlock();
            own->dispatch();
            guard.lock();
            continue;
        }
        changed().wait(guard);
    }
    return pending.result;
}

}  // namespace platform::window
