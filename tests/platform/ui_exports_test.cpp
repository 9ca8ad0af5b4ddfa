/*
 * Checks the C functions through which a host program makes windows of its own and plays the user
 * in dialogs without a screen. Both work through a callback and a context pointer, which the tests
 * use to collect what the callback saw. In the second test the host's script presses a button, the
 * dialog's procedure gets the command and ends the dialog, and run_modal returns the result.
 */
#include "dialog/backend_choice.h"
#include "dialog/message_box.h"
#include "dialog/modal.h"
#include "kesta/kesta_ext.h"
#include "resources/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Call {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// The result 77 comes from nowhere else, so seeing it at the sender proves that the callback's
// answer is passed back.
intptr_t record(void* context, KestaWindow*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    static_cast<std::vector<Call>*>(context)->push_back({message, wparam, lparam});
    return 77;
}

TEST(UiExportsTest, AHostWindowGetsTheMessagesSentToIt) {
    std::vector<Call> calls;
    KestaWindow* window = kesta_ext_create_window(record, &calls);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(kesta_ext_send_message(window, 0x1401, 3, -19), 77);
    // The thread is joined at once, so the vector needs no lock and the window is not destroyed
    // during the send.
    std::thread([window] { kesta_ext_send_message(window, 2324, 0, 1234); }).join();
    kesta_ext_destroy_window(window);
    // A destroyed window answers 0 rather than 77, and the count of two below shows that the
    // callback was not run again.
    EXPECT_EQ(kesta_ext_send_message(window, 0x1401, 0, 0), 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, 0x1401u);
    EXPECT_EQ(calls[0].wparam, 3u);
    EXPECT_EQ(calls[0].lparam, -19);
    EXPECT_EQ(calls[1].message, 2324u);
    EXPECT_EQ(calls[1].lparam, 1234);
    EXPECT_EQ(kesta_ext_create_window(nullptr, nullptr), nullptr);
}

// The starting values differ from the expected ones, so a script that never ran cannot pass.
struct Seen {
    int32_t id = -1;
    std::string file_name;
    std::string caption_text;
    KestaControlState bar{};
    int32_t missing = 0;
};

// Presses Cancel in dialog 120 and records what it saw there.
void script(void* context, KestaDialog* dialog) {
    auto* seen = static_cast<Seen*>(context);
    seen->id = kesta_ext_dialog_id(dialog);
    char text[8];
    const int32_t length = kesta_ext_dialog_text(dialog, 1018, text, sizeof text);
    seen->file_name = std::string(text) + "|" + std::to_string(length);
    kesta_ext_dialog_state(dialog, 1019, &seen->bar);
    seen->missing = kesta_ext_dialog_text(dialog, 4242, text, sizeof text);
    kesta_ext_dialog_press(dialog, 2);
}

TEST(UiExportsTest, AHostScriptReadsAndPressesHeadlessDialogs) {
    Seen seen;
    // The script has to be set before ui_backend() is asked for below, and seen has to outlive
    // run_modal, as the script writes into it.
    kesta_ext_use_headless_script(script, &seen);
    EXPECT_STREQ(kesta_ext_ui_name(), "headless");
    const std::intptr_t result = platform::dialog::run_modal(
        *kesta::resources::dialog_template(120),
        [](platform::dialog::Dialog& dialog, const platform::window::Message& message) {
            // The script reads position 40 from the bar, so this message must have been handled
            // before the script runs.
            if (message.id == platform::window::msg_init_dialog) dialog.set_progress_position(1019, 40);
            // The pressed button's id arrives in wparam, so pressing 2 makes run_modal return 2.
            if (message.id == platform::window::msg_command) dialog.end(static_cast<std::intptr_t>(message.wparam));
            return true;
        },
        *platform::dialog::ui_backend());
    EXPECT_EQ(result, 2);
    EXPECT_EQ(seen.id, 120);
    EXPECT_EQ(seen.file_name, "C:\\MP3\\|17");  // cut to the buffer, full length returned
    EXPECT_EQ(seen.bar.kind, 2);
    EXPECT_EQ(seen.bar.position, 40);
    EXPECT_EQ(seen.bar.range_high, 100);
    EXPECT_EQ(seen.bar.enabled, 1);
    EXPECT_EQ(seen.missing, -1);

    EXPECT_EQ(kesta_ext_use_ui("curses"), 0);
    EXPECT_EQ(kesta_ext_use_ui("headless"), 1);
    EXPECT_EQ(kesta_ext_dialog_id(nullptr), 0);
    EXPECT_EQ(kesta_ext_dialog_press(nullptr, 2), 0);
    EXPECT_EQ(kesta_ext_dialog_state(nullptr, 2, nullptr), 0);
}

}  // namespace
