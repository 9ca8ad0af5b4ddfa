/*
 * Keeps a dialog's controls as plain state behind message handlers. The constructor makes a window
 * for each control, answered by control_message(), and one for the dialog, which passes its
 * messages to the procedure. Calls such as set_text() and selection() send to a control's window,
 * while press(), choose() and close() act as the user and send to the dialog's window. end() only
 * records the result, for whoever runs the dialog to find through ended().
 */
#include "dialog/dialog.h"

#include <algorithm>

namespace platform::dialog {

using window::Message;

Dialog::Dialog(const DialogTemplate& layout, DialogProcedure procedure)
    : layout_(layout), procedure_(std::move(procedure)) {
    const std::shared_ptr<window::MessageQueue> queue = window::MessageQueue::for_this_thread();
    // Each handler below keeps a reference to its element of controls_, so the vector must never
    // reallocate. Reserving the full count first guarantees that, and nothing may be added after
    // the constructor.
    controls_.reserve(layout.controls.size());
    for (const ControlTemplate& control : layout.controls) {
        // The state points into the template, which is held by reference too, so the template must
        // outlive the dialog.
        ControlState& state = controls_.emplace_back(ControlState{&control});
        state.text = control.text;
        state.enabled = (control.style & style_disabled) == 0;
        state.visible = (control.style & style_hidden) == 0;
        state.window = window::create_window(
            [this, &state](window::Handle, const Message& message) { return control_message(state, message); },
            queue);
    }
    window_ = window::create_window(
        [this](window::Handle, const Message& message) -> std::intptr_t {
            return procedure_ && procedure_(*this, message) ? 1 : 0;
        },
        queue);
}

Dialog::~Dialog() {
    // The handlers capture this dialog and its control states, so the windows are destroyed before
    // those members go.
    window::destroy_window(window_);
    for (const ControlState& control : controls_) window::destroy_window(control.window);
}

std::intptr_t Dialog::control_message(ControlState& control, const Message& message) {
    // Counted before the switch so that each case can return directly; the default case takes it
    // back for a message it does not know.
    ++version_;
    switch (message.id) {
        case window::msg_set_text:
            control.text = message.lparam != 0 ? reinterpret_cast<const char*>(message.lparam) : "";
            return 1;
        case window::msg_get_text:
            if (message.lparam != 0) *reinterpret_cast<std::string*>(message.lparam) = control.text;
            return static_cast<std::intptr_t>(control.text.size());
        case window::msg_enable:
            control.enabled = message.wparam != 0;
            return 1;
        case window::msg_show:
            control.visible = message.wparam != 0;
            return 1;
        case window::progress_set_range:
            control.range_low = static_cast<int>(message.wparam);
            control.range_high = static_cast<int>(message.lparam);
            return 1;
        case window::progress_set_position: {
            const int previous = control.position;
            control.position = static_cast<int>(message.wparam);
            return previous;
        }
        case window::combo_add_item:
            control.items.emplace_back(message.lparam != 0 ? reinterpret_cast<const char*>(message.lparam) : "");
            return static_cast<std::intptr_t>(control.items.size() - 1);
        case window::combo_get_selection:
            return control.selection;
        case window::combo_set_selection: {
            const auto index = static_cast<std::intptr_t>(message.wparam);
            // With three items, indexes 0 to 2 are valid; 3 or -1 clears the selection and returns
            // -1.
            const bool valid = index >= 0 && index < static_cast<std::intptr_t>(control.items.size());
            control.selection = valid ? static_cast<int>(index) : -1;
            return valid ? index : -1;
        }
        default:
            --version_;
            return 0;
    }
}

ControlState* Dialog::find(int id) {
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [id](const ControlState& c) { return c.layout->id == id; });
    return found == controls_.end() ? nullptr : &*found;
}

window::Handle Dialog::control(int id) const {
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [id](const ControlState& c) { return c.layout->id == id; });
    return found == controls_.end() ? nullptr : found->window;
}

void Dialog::set_text(int id, std::string_view text) {
    // The handler reads up to a terminating zero, which a string_view need not have. The copy adds
    // one and must last until the handler has taken the text.
    const std::string copy(text);
    window::send_message(control(id), {window::msg_set_text, 0, reinterpret_cast<std::intptr_t>(copy.c_str())});
}

std::string Dialog::text(int id) const {
    std::string text;
    // The handler writes into this local string through the pointer, so the send must not return
    // before the handler has run.
    window::send_message(control(id), {window::msg_get_text, 0, reinterpret_cast<std::intptr_t>(&text)});
    return text;
}

void Dialog::enable(int id, bool enabled) { window::send_message(control(id), {window::msg_enable, enabled ? 1u : 0u}); }

void Dialog::show(int id, bool visible) { window::send_message(control(id), {window::msg_show, visible ? 1u : 0u}); }

void Dialog::set_progress_range(int id, int low, int high) {
    // A negative low survives the trip: -10 becomes a large unsigned value and the handler's cast
    // to int brings back -10.
    window::send_message(control(id), {window::progress_set_range, static_cast<std::uintptr_t>(low), high});
}

void Dialog::set_progress_position(int id, int position) {
    window::send_message(control(id), {window::progress_set_position, static_cast<std::uintptr_t>(position)});
}

void Dialog::add_item(int id, std::string_view text) {
    const std::string copy(text);
    window::send_message(control(id), {window::combo_add_item, 0, reinterpret_cast<std::intptr_t>(copy.c_str())});
}

void Dialog::select(int id, int index) {
    window::send_message(control(id), {window::combo_set_selection, static_cast<std::uintptr_t>(index)});
}

int Dialog::selection(int id) const {
    return static_cast<int>(window::send_message(control(id), {window::combo_get_selection}));
}

void Dialog::end(std::intptr_t result) {
    ended_ = true;
    result_ = result;
}

bool Dialog::press(int id) {
    const ControlState* button = find(id);
    // Checks the same conditions a person would face: a disabled or hidden button cannot be
    // pressed, and the procedure hears nothing.
    if (button == nullptr || button->layout->kind != ControlKind::button || !button->enabled || !button->visible) {
        return false;
    }
    window::send_message(window_, {window::msg_command, static_cast<std::uint16_t>(id)});
    return true;
}

void Dialog::escape() {
    // A failed press alone is not enough to send the command. When Cancel exists but is disabled
    // or hidden, Escape does nothing; only a dialog with no such control gets the command
    // directly.
    if (!press(window::id_cancel) && control(window::id_cancel) == nullptr) {
        window::send_message(window_, {window::msg_command, window::id_cancel});
    }
}

void Dialog::close() {
    if (control(window::id_cancel) != nullptr) {
        press(window::id_cancel);
        return;
    }
    window::send_message(window_, {window::msg_close});
}

void Dialog::system_command(unsigned command) {
    window::send_message(window_, {window::msg_syscommand, command});
}

void Dialog::help() { window::send_message(window_, {window::msg_help}); }

bool Dialog::choose(int id, int index) {
    ControlState* combo = find(id);
    if (combo == nullptr || combo->layout->kind != ControlKind::combo_box || !combo->enabled || !combo->visible ||
        index < 0 || index >= static_cast<int>(combo->items.size())) {
        return false;
    }
    // Written straight into the state without a message, which is why this must run on the
    // dialog's thread and why the version is raised by hand below.
    combo->selection = index;
    ++version_;
    // The notification goes in the bits above the low 16 and the id in those 16, so id 5 arrives
    // as 5 in the low word. A button press leaves the upper bits zero.
    const auto notification = static_cast<std::uintptr_t>(window::combo_selection_changed) << 16;
    window::send_message(window_, {window::msg_command, notification | static_cast<std::uint16_t>(id)});
    return true;
}

}  // namespace platform::dialog
