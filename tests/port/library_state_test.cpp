/*
 * Checks the state shared by the whole library: that a reset clears what earlier calls left, and
 * that two threads racing to the first call end up with one backend. Both tests work on the single
 * object returned by kesta::library().
 */
#include "debug/debug_sink.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "library_state.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::SimMachine;

TEST(LibraryState, ResetPutsEveryRecordBackAsAtLoad) {
    SimMachine machine;
    machine.add_port(0x378);
    kesta::LibraryState& state = kesta::library();
    ASSERT_EQ(ppGetNumberOfPorts(), 1);
    // Each call from here to the reset leaves a mark in a different record, so that a record the
    // reset forgot would show.
    kesSetLastError(ERR_TIMEOUT);
    Y25_SetLastError(nullptr, ERR_BAD_HANDLE);
    Y25_Break(nullptr, ERR_USER_BREAK);
    kesGetErrorString(-1);
    kesta_ext_set_progress_callback([](const KestaCopyProgress*, void*) {}, &state);
    state.batch.last_outcomes = {ERR_FILE_SKIPPED};

    state.reset();
    // Read straight from the state, because a port call here would choose a backend and fill the
    // table again.
    EXPECT_EQ(state.backend.current.load(), nullptr) << "the next use chooses a backend again";
    EXPECT_EQ(state.port_table.count, 0);
    EXPECT_EQ(state.port_table.bases, kesta::port::candidate_bases);
    EXPECT_EQ(kesta::copy::progress_listener().callback, nullptr);
    EXPECT_TRUE(state.batch.last_outcomes.empty());
    EXPECT_EQ(state.cancel_word.value.load(), 0);
    EXPECT_EQ(Y25_GetLastError(nullptr), 0);
    EXPECT_EQ(kesGetLastError(), 0);
    EXPECT_EQ(state.error_text[0], '\0');
}

// Two threads make their first call at the same moment: one backend is built
// and both use it.
TEST(LibraryState, TheFirstCallsOfTwoThreadsBuildOneBackend) {
    SimMachine machine;  // puts the library back afterwards
    setenv("KESTA_PORTS", "sim:0x378=y25;0x278=empty", 1);
    // The capture may run on either thread, so the list it fills needs a lock.
    std::mutex notes_lock;
    std::vector<std::string> notes;
    const platform::DebugCapture previous = platform::set_debug_capture([&](const std::string& note) {
        const std::lock_guard hold(notes_lock);
        if (note.starts_with("port backend: ")) notes.push_back(note);
    });
    // A race depends on timing, so it is run 20 times, each from a reset library.
    for (int round = 0; round < 20; ++round) {
        kesta::library().reset();
        notes.clear();
        // Releases both threads only when both have arrived, which brings their first calls close
        // together.
        std::latch start(2);
        const char* seen[2] = {nullptr, nullptr};
        std::int16_t ports[2] = {0, 0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                ports[t] = ppGetNumberOfPorts();
                seen[t] = kesta_ext_backend_description();
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(notes.size(), 1u) << "round " << round;
        // Compares the pointers, not the text: two backends with equal descriptions would not
        // pass.
        EXPECT_EQ(seen[0], seen[1]) << "both threads see the same backend";
        EXPECT_EQ(ports[0], 2) << "round " << round;
        EXPECT_EQ(ports[1], 2) << "discovery ran once: no port counted twice";
    }
    // The capture refers to locals of this test, so it must be replaced before they go.
    platform::set_debug_capture(previous);
    unsetenv("KESTA_PORTS");
}

}  // namespace
