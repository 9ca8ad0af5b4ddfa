#pragma once
// A dialog while it is shown: its window, one window per control, and the
// state of each control. The dialog and its controls belong to the thread
// that runs the dialog; the control calls below may come from any thread,
// since each is a message sent to the control (message_queue.h). The state
// getters (controls(), state_version()) are for that thread: backends and
// scripts read them there.

#include "dialog/dialog_template.h"
#include "window/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dialog {

class Dialog;

// Answers a message sent to the dialog; true when it handled it. Messages it
// leaves alone get no other handling.
using DialogProcedure = std::function<bool(Dialog&, const window::Message&)>;

struct ControlState {
    const ControlTemplate* layout;
    window::Handle window = nullptr;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int range_low = 0;
    int range_high = 100;
    int position = 0;
    std::vector<std::string> items;
    int selection = -1;
};

class Dialog {
public:
    Dialog(const DialogTemplate& layout, DialogProcedure procedure);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    window::Handle window() const { return window_; }
    const DialogTemplate& layout() const { return layout_; }

    // The window of the first control with this id; null for none.
    window::Handle control(int id) const;
    void set_text(int id, std::string_view text);
    std::string text(int id) const;
    void enable(int id, bool enabled);
    void show(int id, bool visible);
    void set_progress_range(int id, int low, int high);
    void set_progress_position(int id, int position);
    void add_item(int id, std::string_view text);
    void select(int id, int index);
    int selection(int id) const;

    // On the dialog's thread: end the modal run with this result.
    void end(std::intptr_t result);
    bool ended() const { return ended_; }
    std::intptr_t result() const { return result_; }

    // On the dialog's thread, as a user's action: a press of an enabled,
    // shown button (its command goes to the procedure), or a new choice in a
    // combo box. False when the control cannot take it.
    bool press(int id);
    bool choose(int id, int index);
    // Escape: a press of Cancel; a dialog without a Cancel button is sent
    // Cancel's command all the same.
    void escape();
    // The window manager's close: a dialog with a Cancel button takes it as
    // Cancel (so a copy never ends with its worker still running) and ignores
    // it while Cancel is disabled or hidden; any other dialog gets msg_close.
    void close();
    // A window menu entry chosen (MenuEntry): msg_syscommand with its command.
    void system_command(unsigned command);
    // F1: a call for help, msg_help.
    void help();

    const std::vector<ControlState>& controls() const { return controls_; }
    // Grows with every change a person could see.
    std::uint64_t state_version() const { return version_; }

private:
    std::intptr_t control_message(ControlState& control, const window::Message& message);
    ControlState* find(int id);

    const DialogTemplate& layout_;
    DialogProcedure procedure_;
    std::vector<ControlState> controls_;
    window::Handle window_ = nullptr;
    bool ended_ = false;
    std::intptr_t result_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace platform::dialog
