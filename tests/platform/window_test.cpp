/*
 * Checks on which thread a window's handler runs and what the sender gets back. A window made
 * without a queue is called directly on the sender's thread; one made with a thread's queue is
 * answered by that thread while the sender waits. The owning thread therefore has to keep
 * dispatching, which pump_until does for these tests. Handles that no longer name a window, or
 * never did, and windows whose thread has ended give 0.
 */
#include "window/window.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform::window {
namespace {

struct Seen {
    std::thread::id thread;
    Message message;
};

TEST(WindowTest, ASendIsACallOnTheSendersThreadWithItsParameters) {
    std::vector<Seen> seen;
    const Handle window = create_window([&seen](Handle, const Message& message) -> std::intptr_t {
        seen.push_back({std::this_thread::get_id(), message});
        // Both parameters enter the result, so swapped or truncated ones would show: 21 * 2 - 2 is
        // 40, and 5 * 2 + 7 is 17.
        return static_cast<std::intptr_t>(message.wparam) * 2 + message.lparam;
    });
    EXPECT_EQ(send_message(window, {0x1401, 21, -2}), 40);
    std::intptr_t from_worker = 0;
    std::thread::id worker_id;
    std::thread worker([&] {
        worker_id = std::this_thread::get_id();
        from_worker = send_message(window, {2324, 5, 7});
    });
    // After the join the main thread can read seen, worker_id and from_worker without a lock.
    worker.join();
    EXPECT_EQ(from_worker, 17);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].message.id, 0x1401u);
    EXPECT_EQ(seen[0].message.lparam, -2);
    EXPECT_EQ(seen[1].thread, worker_id);
    EXPECT_EQ(seen[1].message.id, 2324u);
    destroy_window(window);
}

TEST(WindowTest, AHandleThatIsNoWindowTakesNothing) {
    int calls = 0;
    const Handle window = create_window([&calls](Handle, const Message&) -> std::intptr_t { return ++calls; });
    EXPECT_TRUE(is_window(window));
    destroy_window(window);
    EXPECT_FALSE(is_window(window));
    EXPECT_EQ(send_message(window, {msg_user}), 0);
    EXPECT_EQ(send_message(nullptr, {msg_user}), 0);
    int not_a_window = 0;
    // A pointer to some other object is refused just like null, so a handle must be one that
    // create_window gave out and that is not yet destroyed.
    EXPECT_EQ(send_message(reinterpret_cast<Handle>(&not_a_window), {msg_user}), 0);
    EXPECT_EQ(calls, 0);
    destroy_window(window);  // a second destroy is harmless
}

// Runs the calling thread's messages until `done`.
void pump_until(const std::atomic<bool>& done) {
    // The queue belongs to the calling thread, so this has to run on the thread that owns the
    // windows.
    const std::shared_ptr<MessageQueue> queue = MessageQueue::for_this_thread();
    while (!done) {
        // Setting done does not wake the queue, so the wait is limited to 50 ms; the loop notices
        // the flag after that time at the latest.
        pollfd wait{queue->wake_fd(), POLLIN, 0};
        ::poll(&wait, 1, 50);
        queue->dispatch();
    }
}

// The sender keeps this record on its stack and passes its address in lparam. That is sound only
// because a send does not return before the handler is done with it.
struct Progress {
    int done;
    int seen_by_owner = 0;
};

TEST(WindowTest, AWindowOfAThreadWithAQueueAnswersOnThatThreadWhileTheSenderWaits) {
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> handled;
    const Handle window = create_window(
        [&](Handle, const Message& message) -> std::intptr_t {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            auto* progress = reinterpret_cast<Progress*>(message.lparam);
            handled.push_back(progress->done);
            progress->seen_by_owner = progress->done;  // the record lives on the sender's stack
            return progress->done + 1000;
        },
        MessageQueue::for_this_thread());
    std::atomic<bool> finished = false;
    std::vector<std::intptr_t> results;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int done = 1; done <= 50; ++done) {
            Progress progress{done};
            results.push_back(send_message(window, {2324, 0, reinterpret_cast<std::intptr_t>(&progress)}));
            // Read straight after the send, the value shows that the handler's write has already
            // reached the sender's thread.
            seen.push_back(progress.seen_by_owner);
        }
        // Set only after the last send has returned; set earlier, it could stop the pump while a
        // send still waits for its answer.
        finished = true;
    });
    pump_until(finished);
    worker.join();
    ASSERT_EQ(handled.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(handled[i], i + 1);
        EXPECT_EQ(results[i], i + 1001);
        EXPECT_EQ(seen[i], i + 1);
    }
    destroy_window(window);
}

TEST(WindowTest, TwoThreadsSendingToEachOtherDoNotLockUp) {
    const Handle here = create_window([](Handle, const Message& message) -> std::intptr_t { return message.lparam + 1; },
                                      MessageQueue::for_this_thread());
    // The handle is atomic because the main thread spins on it until the other thread has made its
    // window.
    std::atomic<Handle> there = nullptr;
    std::atomic<bool> stop = false;
    std::thread other([&] {
        // The other thread's window answers by asking this thread's window.
        there = create_window(
            [here](Handle, const Message& message) -> std::intptr_t {
                // The main thread is inside its own send at this moment and not in pump_until. It
                // has to serve its queue while it waits, or each thread would wait for the other
                // for good.
                return send_message(here, {msg_user, 0, message.lparam * 10});
            },
            MessageQueue::for_this_thread());
        pump_until(stop);
        destroy_window(there);
    });
    while (there == nullptr) std::this_thread::yield();
    // The 4 goes over as lparam, comes back to this thread as 40, and the window here adds 1,
    // giving 41.
    EXPECT_EQ(send_message(there, {msg_user, 0, 4}), 41);
    // The other thread has to pump until the answer is in, so it is stopped only now; it then
    // destroys its own window.
    stop = true;
    other.join();
    destroy_window(here);
}

TEST(WindowTest, SendsToAWindowWhoseThreadHasEndedReturnZero) {
    Handle orphan = nullptr;
    std::thread([&orphan] {
        orphan = create_window([](Handle, const Message&) -> std::intptr_t { return 7; },
                               MessageQueue::for_this_thread());
    }).join();
    // The window outlives its thread, but nobody is left to run its queue. The send has to give up
    // with 0 instead of waiting for the handler's 7.
    EXPECT_TRUE(is_window(orphan));
    EXPECT_EQ(send_message(orphan, {msg_user}), 0);
    destroy_window(orphan);
}

}  // namespace
}  // namespace platform::window
