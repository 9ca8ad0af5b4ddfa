/*
 * Runs dialogs without a screen, with a script given to the backend standing in for the user.
 * run_modal joins a template, a procedure and a backend; the script acts on the live Dialog, its
 * presses and choices come back to the procedure as messages, and the value the procedure passes
 * to end becomes the result of run_modal. Scripts and procedures write what they saw into locals
 * of the test, which are compared once the run is over. The message box tests go through the same
 * backend, but there message_box supplies the layout and the result is the id of the answering
 * button.
 */
#include "dialog/headless_backend.h"
#include "dialog/message_box.h"
#include "dialog/modal.h"
#include "fake_copy.h"
#include "resources/dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <string>

namespace platform::dialog {
namespace {

using platform_test::FakeCopy;
using window::Message;

// The ids used with this dialog below, such as the texts 1018 and 1022 and button 3, belong to
// template 120, so renumbering its controls breaks the tests that name them.
const DialogTemplate& copy_to_player() { return *kesta::resources::dialog_template(120); }

// Copies the texts out by control id, so that they can still be compared after the dialog has
// ended.
std::map<int, std::string> texts(const Dialog& dialog) {
    std::map<int, std::string> all;
    for (const ControlState& control : dialog.controls()) {
        // Controls without an id would all share one key and overwrite each other, so they are
        // left out.
        if (control.layout->id != no_id) all[control.layout->id] = control.text;
    }
    return all;
}

TEST(HeadlessDialogTest, ACancelPressedByTheScriptEndsTheRunWithTheBreakCode) {
    FakeCopy copy(1000, 2);
    std::map<int, std::string> at_cancel;
    int position_at_cancel = -1;
    bool pressed = false;
    HeadlessBackend backend([&](Dialog& dialog) {
        const ControlState& bar = dialog.controls().front();
        // Waits until the copy has visibly advanced, so that the cancel lands in the middle of it.
        // The flag takes the result of the press: a refused press would be tried again on a later
        // call, an accepted one is not repeated.
        if (!pressed && bar.position >= 3) {
            // Texts and bar position are taken together and before the press, so they describe the
            // same moment of the running copy.
            at_cancel = texts(dialog);
            position_at_cancel = bar.position;
            pressed = dialog.press(window::id_cancel);
        }
    });
    const std::intptr_t result = run_modal(copy_to_player(), copy.procedure(), backend);

    EXPECT_TRUE(pressed);
    EXPECT_EQ(result, platform_test::user_break);
    EXPECT_GE(position_at_cancel, 3);
    EXPECT_LT(position_at_cancel, 100);
    EXPECT_EQ(at_cancel[1018], "C:\\MP3\\song.mp3");
    EXPECT_EQ(at_cancel[1023], "1234KB");
    // The rate is tied to the bar: a cancel at position 3 must have shown "103 KB/sec". The exact
    // position may vary, so the expected text is built from the one recorded.
    EXPECT_EQ(at_cancel[1022], std::to_string(100 + position_at_cancel) + " KB/sec");
    EXPECT_EQ(at_cancel[1025], "25sec");  // the placeholder nobody replaced
    EXPECT_FALSE(copy.wrong_thread);
    // Stops the test here if too few messages came, since the checks below index from both ends of
    // the list.
    ASSERT_GE(copy.received.size(), 4u);
    EXPECT_EQ(copy.received.front(), window::msg_init_dialog);
    EXPECT_EQ(copy.received.back(), window::msg_destroy);
    EXPECT_EQ(copy.received[copy.received.size() - 2], window::msg_close);
}

// With no script nothing is pressed, so the result 1 can only come from the procedure.
TEST(HeadlessDialogTest, WithoutAScriptTheDialogRunsUntilItsProcedureEndsIt) {
    FakeCopy copy(5, 1);
    HeadlessBackend backend;
    EXPECT_EQ(run_modal(copy_to_player(), copy.procedure(), backend), 1);
}

TEST(HeadlessDialogTest, OnlyShownEnabledButtonsCanBePressed) {
    std::vector<std::uintptr_t> commands;
    bool checked = false;
    HeadlessBackend backend([&](Dialog& dialog) {
        // A further call of the script would press the buttons again and add to the commands
        // compared at the end.
        if (checked) return;
        checked = true;
        dialog.enable(3, false);
        EXPECT_FALSE(dialog.press(3));
        // Enabled again before it is hidden, so that the next refusal can only be due to the
        // hiding.
        dialog.enable(3, true);
        dialog.show(3, false);
        EXPECT_FALSE(dialog.press(3));
        EXPECT_FALSE(dialog.press(1018));  // a text, not a button
        EXPECT_FALSE(dialog.press(4242));
        dialog.show(3, true);
        EXPECT_TRUE(dialog.press(3));
        EXPECT_TRUE(dialog.press(2));
    });
    run_modal(copy_to_player(),
              [&](Dialog& dialog, const Message& message) {
                  if (message.id != window::msg_command) return false;
                  commands.push_back(message.wparam);
                  // Button 2 is the script's last press and the one that ends the run; button 3 is
                  // only recorded.
                  if (message.wparam == 2) dialog.end(0);
                  return true;
              },
              backend);
    // Refused presses leave no command behind. A button's command is its bare id, with nothing in
    // the upper half.
    EXPECT_EQ(commands, (std::vector<std::uintptr_t>{3, 2}));
}

TEST(HeadlessDialogTest, ComboBoxChoicesReachTheProcedureAsCommands) {
    const DialogTemplate layout{.id = 7,
                                .caption = "Model",
                                .width = 100,
                                .height = 40,
                                .controls = {{.id = 1012, .kind = ControlKind::combo_box, .x = 9, .y = 2,
                                              .width = 27, .height = 45}}};
    std::vector<std::uintptr_t> commands;
    HeadlessBackend backend([](Dialog& dialog) {
        // The procedure adds two items while handling the init message, so the valid indexes are 0
        // and 1, and 2 is the first one past the end.
        EXPECT_FALSE(dialog.choose(1012, 2));
        EXPECT_TRUE(dialog.choose(1012, 1));
    });
    const std::intptr_t chosen = run_modal(layout,
                                           [&](Dialog& dialog, const Message& message) {
                                               if (message.id == window::msg_init_dialog) {
                                                   dialog.add_item(1012, "Y25");
                                                   dialog.add_item(1012, "Y35");
                                                   dialog.select(1012, 0);
                                               }
                                               if (message.id == window::msg_command) {
                                                   commands.push_back(message.wparam);
                                                   // The selection already holds the new choice when
                                                   // the command arrives, so ending with it gives 1,
                                                   // not the 0 selected at the start.
                                                   dialog.end(dialog.selection(1012));
                                               }
                                               return true;
                                           },
                                           backend);
    EXPECT_EQ(chosen, 1);
    // One entry only: neither the selection made during init nor the refused choice sends a
    // command. The notification code 1 sits above the low 16 bits and the control id in them,
    // which makes 65536 + 1012 = 66548.
    EXPECT_EQ(commands, (std::vector<std::uintptr_t>{(1u << 16) | 1012u}));
}

// A window menu entry and F1 reach the procedure as the messages every
// backend sends for them.
TEST(HeadlessDialogTest, AWindowMenuEntryAndHelpReachTheProcedure) {
    const DialogTemplate layout{.id = 8, .caption = "Menu", .width = 100, .height = 40, .system_menu = true,
                                .menu_entries = {{0x10, "About"}}};
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> seen;
    HeadlessBackend backend([](Dialog& dialog) {
        dialog.system_command(0x10);
        dialog.help();
        dialog.system_command(window::syscommand_close);
    });
    run_modal(layout,
              [&](Dialog& dialog, const Message& message) {
                  if (message.id != window::msg_syscommand && message.id != window::msg_help) return false;
                  seen.emplace_back(message.id, message.wparam);
                  // The script sends the close entry last, so all three messages are recorded
                  // before the run ends.
                  if (message.wparam == window::syscommand_close) dialog.end(0);
                  return true;
              },
              backend);
    const std::vector<std::pair<std::uint32_t, std::uintptr_t>> expected = {
        {window::msg_syscommand, 0x10}, {window::msg_help, 0}, {window::msg_syscommand, window::syscommand_close}};
    EXPECT_EQ(seen, expected);
}

TEST(HeadlessDialogTest, AScriptSeesAMessageBoxAsDialogZeroAndPressesOk) {
    std::string seen_caption;
    std::string seen_text;
    HeadlessBackend backend([&](Dialog& dialog) {
        seen_caption = dialog.layout().caption;
        // Relies on the message text being the first control of the box, ahead of its button.
        seen_text = dialog.controls().front().text;
        EXPECT_EQ(dialog.layout().id, message_box_id);
        dialog.press(window::id_ok);
    });
    EXPECT_EQ(message_box(backend, "Not connected to the player!", "Warning"), window::id_ok);
    EXPECT_EQ(seen_caption, "Warning");
    EXPECT_EQ(seen_text, "Not connected to the player!");
}

// Each case answers the same box in its own way; closing the window presses no button, yet must
// give the same answer as Cancel.
TEST(HeadlessDialogTest, AQuestionBoxGivesTheButtonPressedAndCancelForAClose) {
    struct Case {
        const char* what;
        std::function<void(Dialog&)> act;
        int answer;
    } cases[] = {
        {"OK", [](Dialog& box) { box.press(window::id_ok); }, window::id_ok},
        {"Cancel", [](Dialog& box) { box.press(window::id_cancel); }, window::id_cancel},
        {"closed", [](Dialog& box) { window::send_message(box.window(), {window::msg_close}); }, window::id_cancel},
    };
    for (const Case& c : cases) {
        std::vector<std::string> buttons;
        HeadlessBackend backend([&](Dialog& box) {
            // Emptied on each call, so that a script called more than once does not list the
            // buttons twice.
            buttons.clear();
            for (const ControlState& control : box.controls()) {
                if (control.layout->kind == ControlKind::button) buttons.push_back(control.text);
            }
            c.act(box);
        });
        EXPECT_EQ(message_box(backend, "Continue?", "Question", MessageButtons::ok_cancel), c.answer) << c.what;
        EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"})) << c.what;
    }
}

TEST(HeadlessDialogTest, WithoutAScriptAMessageBoxIsAnsweredOkAndItsTextKept) {
    HeadlessBackend backend;
    // Capturing has to begin before the box runs, because its caption and text are written to
    // stderr during the call, joined as "caption: text" and a newline.
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_box(backend, "Timeout Error Occured", "Error"), window::id_ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Timeout Error Occured\n");
}

}  // namespace
}  // namespace platform::dialog
