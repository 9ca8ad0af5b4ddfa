/*
 * A registry shared by all threads maps each handle to the shared pointer that keeps its window
 * alive. Sends look the handle up there, then either call the procedure directly or pass the
 * message to the window's queue. The registry lock covers only the map and is released before a
 * procedure runs, so a procedure may itself send, create or destroy.
 */
#include "window/window.h"

#include <mutex>
#include <unordered_map>

namespace platform::window {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<Handle, std::shared_ptr<Window>> windows;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::shared_ptr<Window> find(Handle window) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    const auto found = r.windows.find(window);
    // Returns a shared copy, so the window outlives a destroy on another thread while the caller
    // uses it.
    return found == r.windows.end() ? nullptr : found->second;
}

}  // namespace

Handle create_window(Procedure procedure, std::shared_ptr<MessageQueue> queue) {
    auto window = std::make_shared<Window>(std::move(procedure), std::move(queue));
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.windows.emplace(window.get(), window);
    return window.get();
}

void destroy_window(Handle window) {
    std::shared_ptr<Window> gone;
    {
        Registry& r = registry();
        const std::lock_guard guard(r.lock);
        const auto found = r.windows.find(window);
        if (found == r.windows.end()) return;
        gone = std::move(found->second);
        r.windows.erase(found);
    }
    // Must precede forget: a sender checks alive under the queue's lock, so it either sees the
    // window dead or is already queued for forget to release.
    gone->kill();
    // Senders waiting on the dead window get 0 now, not when its thread next
    // runs its messages (which may be never).
    if (MessageQueue* queue = gone->queue()) queue->forget(window);
}

bool is_window(Handle window) { return find(window) != nullptr; }

std::intptr_t send_message(Handle window, const Message& message) {
    const std::shared_ptr<Window> target = find(window);
    if (target == nullptr) return 0;
    MessageQueue* queue = target->queue();
    // Queueing to the own thread would leave it waiting for itself.
    if (queue == nullptr || queue->owned_by_this_thread()) return target->call(message);
    return queue->deliver(target, message);
}

}  // namespace platform::window
