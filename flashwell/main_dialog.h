#pragma once
// The main dialog (102): identification when it opens, the figures, the
// model box, and Start, which runs the block test on a thread of its own.
// The test thread never touches a control: it sends its progress and, at
// the end, message 0x7E8 with the outcome to the dialog, whose thread alone
// updates the controls. While a test runs the model box is disabled and a
// close (menu, Escape, Ctrl-C, window manager) is refused with a message.

#include "flash_test.h"
#include "player.h"

#include "dialog/backend.h"
#include "dialog/dialog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace flashwell {

inline constexpr std::uint32_t msg_test_done = 0x7E8;   // lParam: the TestOutcome
inline constexpr std::uint32_t msg_test_block = 0x7E9;  // wParam: the block just tested

struct ProgramOptions {
    std::optional<std::uint16_t> port_index;  // from the settings file or --port
    int test_blocks = tested_blocks;          // fewer only in tests of the program
};

class MainDialog {
public:
    MainDialog(platform::dialog::Backend& backend, ProgramOptions options);
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    // Shows the dialog until it closes; its result (0).
    std::intptr_t run();

    // What the program holds, for those who look after a run.
    FlashDevice* device() const { return found_.device; }
    bool testing() const { return testing_; }

private:
    bool on_message(platform::dialog::Dialog& dialog, const platform::window::Message& message);
    void initialise(platform::dialog::Dialog& dialog);
    void show_figures(platform::dialog::Dialog& dialog);
    void start_test(platform::dialog::Dialog& dialog);
    void finish_test(platform::dialog::Dialog& dialog, const TestOutcome& outcome);
    void close(platform::dialog::Dialog& dialog);
    void show_about();
    void tell(const char* text);

    platform::dialog::Backend& backend_;
    ProgramOptions options_;
    Identification found_;
    Geometry geometry_ = geometry_of(0);  // as the model box says
    Figures figures_;
    bool testing_ = false;
    std::unique_ptr<FlashTest> test_;
    std::thread test_thread_;
};

// Runs the test on the calling thread at the highest priority the system
// gives this process, sending its progress and outcome to `dialog`.
void run_test_thread(FlashTest& test, platform::window::Handle dialog);

}  // namespace flashwell
