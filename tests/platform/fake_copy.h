#pragma once
// A copy dialog's procedure with a worker thread that copies nothing: on
// initialisation the worker starts and sends a progress record to the dialog
// every few milliseconds; Cancel sets the break word, which the worker reads
// before each step; then, or after its last step, it sends the completion
// message and the dialog ends with its wParam (the break code, or 1). Skip
// only writes "Skip pressed" into the file name field. Works on the controls
// of dialog 120.

#include "dialog/dialog.h"

#include <atomic>
#include <thread>

namespace platform_test {

inline constexpr std::uint32_t progress_message = 2324;
inline constexpr std::uint32_t complete_message = 0x1401;
inline constexpr std::intptr_t user_break = -15;

class FakeCopy {
public:
    FakeCopy(int steps, int step_ms) : steps_(steps), step_ms_(step_ms) {}
    ~FakeCopy() {
        if (worker_.joinable()) worker_.join();
    }

    platform::dialog::DialogProcedure procedure();
    // Messages the procedure got, in order.
    std::vector<std::uint32_t> received;
    // Set when a message reached the procedure on another thread than the dialog's.
    std::atomic<bool> wrong_thread = false;

private:
    void work(platform::window::Handle dialog);

    int steps_;
    int step_ms_;
    std::atomic<std::intptr_t> break_code_ = 0;
    std::thread worker_;
    std::thread::id dialog_thread_;
};

}  // namespace platform_test
