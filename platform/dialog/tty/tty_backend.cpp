/*
 * Puts one dialog on the shared terminal and turns key presses into calls on it. run_modal calls
 * update, which redraws when something visible has changed, then polls input_fd and calls
 * read_input, whose decoded keys go to handle; an open combo box list gets them first. Focus and
 * the open list are kept here as indexes into the dialog's controls, while texts, selections and
 * the end of the dialog belong to Dialog.
 */
#include "dialog/tty/tty_backend.h"

#include "dialog/tty/terminal.h"
#include "dialog/tty/tty_keys.h"
#include "dialog/tty/tty_picture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace platform::dialog {
namespace {

class TtySurface final : public Surface {
public:
    TtySurface(Dialog& dialog, std::shared_ptr<Terminal> terminal) : dialog_(dialog), terminal_(std::move(terminal)) {
        if (terminal_ != nullptr) terminal_->add(this);
    }

    // The layer goes first, while terminal_ still holds the terminal; releasing that member
    // afterwards may restore the screen.
    ~TtySurface() override {
        if (terminal_ != nullptr) terminal_->remove(this);
    }

    void update() override {
        if (terminal_ == nullptr) return;
        // The focused control may have been disabled or hidden since the last update; focus then
        // passes to the next usable one and an open list closes.
        if (focused_ < 0 || !focusable(focused_)) {
            list_.control = -1;
            move_focus(1);
        }
        const ScreenSize screen = terminal_->size();
        const bool changed = dialog_.state_version() != drawn_version_ || focused_ != drawn_focus_ ||
                             screen.rows != drawn_size_.rows || screen.columns != drawn_size_.columns ||
                             list_.control != drawn_list_.control || list_.highlighted != drawn_list_.highlighted;
        if (!changed) return;
        drawn_version_ = dialog_.state_version();
        drawn_focus_ = focused_;
        drawn_size_ = screen;
        drawn_list_ = list_;
        terminal_->draw(this, draw_dialog(dialog_, focused_, screen, list_));
    }

    int input_fd() const override {
        // Only the top dialog offers the descriptor; a covered one would otherwise take keys meant
        // for the box above it.
        return terminal_ != nullptr && !input_gone_ && terminal_->is_top(this) ? terminal_->fd() : -1;
    }

    void read_input() override {
        char bytes[64];
        const ssize_t count = ::read(terminal_->fd(), bytes, sizeof bytes);
        // Zero bytes or a hard error is taken as the terminal being gone. input_gone_ then makes
        // input_fd give -1, or run_modal would wake over and over for a dead descriptor.
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            input_gone_ = true;
            return;
        }
        if (count < 0) return;
        for (const KeyPress& key : decode_keys({bytes, static_cast<std::size_t>(count)})) {
            // A key may end the dialog; those read after it are dropped.
            if (dialog_.ended()) return;
            handle(key);
        }
    }

private:
    bool focusable(int index) const {
        const ControlState& control = dialog_.controls()[static_cast<std::size_t>(index)];
        const ControlKind kind = control.layout->kind;
        return (kind == ControlKind::button || kind == ControlKind::combo_box) && control.enabled && control.visible;
    }

    void move_focus(int step) {
        const auto count = static_cast<int>(dialog_.controls().size());
        for (int tried = 1; tried <= count; ++tried) {
            // Without a focus, a step forward starts at the first control and a step back at the
            // last. Adding count * count keeps the left side of % from going negative: with 5
            // controls, one step back from 0 gives (0 - 1 + 25) % 5 = 4. The last try comes back
            // to the present control, so a lone usable one keeps the focus.
            const int index = ((focused_ < 0 ? (step > 0 ? -1 : 0) : focused_) + step * tried + count * count) % count;
            if (focusable(index)) {
                focused_ = index;
                return;
            }
        }
        focused_ = -1;
    }

    const ControlState* focused_control() const {
        return focused_ >= 0 ? &dialog_.controls()[static_cast<std::size_t>(focused_)] : nullptr;
    }

    // Keys while a combo box's list is open; true when the key was taken.
    bool handle_in_list(const KeyPress& key) {
        if (list_.control < 0) return false;
        const ControlState& combo = dialog_.controls()[static_cast<std::size_t>(list_.control)];
        const int count = static_cast<int>(combo.items.size());
        switch (key.key) {
            case Key::up:
                list_.highlighted = std::max(0, list_.highlighted - 1);
                return true;
            case Key::down:
                list_.highlighted = std::min(count - 1, list_.highlighted + 1);
                return true;
            case Key::enter:
                list_.control = -1;
                // Choosing the item already selected only closes the list, with no call to the
                // dialog.
                if (list_.highlighted != combo.selection) dialog_.choose(combo.layout->id, list_.highlighted);
                return true;
            case Key::escape:
                list_.control = -1;
                return true;
            default:
                // A key the list has no use for closes it and is then handled as usual, so Tab
                // moves on at once.
                list_.control = -1;
                return false;
        }
    }

    void handle(const KeyPress& key) {
        if (handle_in_list(key)) return;
        const ControlState* focus = focused_control();
        const bool on_combo = focus != nullptr && focus->layout->kind == ControlKind::combo_box;
        switch (key.key) {
            case Key::escape:
                dialog_.escape();
                break;
            case Key::enter:
                if (on_combo) {
                    // The list opens on the current item, or on the first when the selection is
                    // -1.
                    list_ = {focused_, std::max(0, focus->selection)};
                } else if (focus != nullptr && focus->layout->kind == ControlKind::button) {
                    dialog_.press(focus->layout->id);
                }
                break;
            case Key::f1:
                dialog_.help();
                break;
            case Key::up:
            case Key::down:
                // A closed combo box uses Up and Down to step its selection, so Tab, Left or Right
                // is needed to leave it.
                if (on_combo) {
                    dialog_.choose(focus->layout->id, focus->selection + (key.key == Key::down ? 1 : -1));
                    break;
                }
                move_focus(key.key == Key::down ? 1 : -1);
                break;
            case Key::tab:
            case Key::right:
                move_focus(1);
                break;
            case Key::back_tab:
            case Key::left:
                move_focus(-1);
                break;
            case Key::character:
                press_by_letter(key.character);
                break;
            case Key::other:
                break;
        }
    }

    void press_by_letter(char letter) {
        for (const ControlState& control : dialog_.controls()) {
            if (control.layout->kind != ControlKind::button || control.text.empty()) continue;
            // tolower needs a value in unsigned char's range; without the cast a UTF-8 byte could
            // be negative.
            if (std::tolower(static_cast<unsigned char>(control.text[0])) ==
                std::tolower(static_cast<unsigned char>(letter))) {
                dialog_.press(control.layout->id);
                return;
            }
        }
    }

    Dialog& dialog_;
    std::shared_ptr<Terminal> terminal_;
    int focused_ = -1;
    bool input_gone_ = false;
    std::uint64_t drawn_version_ = UINT64_MAX;
    // focused_ is never below -1, so the first update always finds a change and draws.
    int drawn_focus_ = -2;
    OpenList list_;
    OpenList drawn_list_;
    ScreenSize drawn_size_{0, 0};
};

}  // namespace

std::unique_ptr<Surface> TtyBackend::show(Dialog& dialog) {
    // acquire may give null; the surface then draws nothing and offers no descriptor, and
    // run_modal goes on with messages alone.
    return std::make_unique<TtySurface>(dialog, Terminal::acquire());
}

}  // namespace platform::dialog
