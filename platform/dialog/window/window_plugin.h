#pragma once
// The door between the library and the window plugin (a shared object of its
// own, loaded only when dialogs are to be real windows, so the library never
// needs the toolkit). The plugin carries no copy of the dialog engine: a copy
// would keep its own windows and message queues, which the library's would
// not know. Everything it does to a dialog goes through ShownDialog, whose
// calls land in the library's code by virtual dispatch; the plugin itself
// reads only the plain records of dialog_template.h and dialog.h.

#include "dialog/dialog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::dialog {

// A dialog while the plugin shows it; every call on the dialog's thread.
class ShownDialog {
public:
    virtual const DialogTemplate& layout() const = 0;
    virtual const std::vector<ControlState>& controls() const = 0;
    // Grows with every change a person could see.
    virtual std::uint64_t state_version() const = 0;
    virtual bool ended() const = 0;
    // A person's actions: a button's press, a combo box's new choice, Escape
    // and the window manager's close (each dialog's own rule, Dialog::close).
    virtual bool press(int id) = 0;
    virtual bool choose(int id, int index) = 0;
    virtual void escape() = 0;
    virtual void close() = 0;
    // The window menu's entries of the template (MenuEntry) and F1, as the
    // terminal's dialogs send them (Dialog::system_command, Dialog::help).
    virtual void system_command(unsigned command) = 0;
    virtual void help() = 0;
    // Readable while messages from other threads wait for the dialog.
    virtual int wake_fd() const = 0;
    // Runs the waiting messages.
    virtual void dispatch() = 0;
    // After each round of messages, once the window shows their effect: a
    // script (tests) sees the dialog and may act on it.
    virtual void round_done() = 0;

protected:
    ~ShownDialog() = default;
};

enum class OffThreadBox {
    not_needed,  // this thread shows windows: the box is a dialog like any other
    answered,    // shown by the thread whose dialog is up, and answered there
    nowhere,     // no thread of ours can show it now
};

class WindowToolkit {
public:
    virtual ~WindowToolkit() = default;
    // Shows the dialog as a window, modal, and runs it until it ends. False,
    // with nothing shown, where no window can be shown on this thread.
    virtual bool run(ShownDialog& dialog) = 0;
    // A message box from a thread that cannot show windows (a copy's worker
    // warning while its dialog is up): the thread running one of our dialogs
    // shows it, and the caller waits for the answer.
    virtual OffThreadBox message_box_off_thread(const std::string& text, const std::string& caption) = 0;
};

// Bumped whenever anything above changes shape.
inline constexpr int window_plugin_version = 4;

}  // namespace platform::dialog

// The plugin's one export. Null when the plugin was built for another version
// or finds no display it can reach; `why` then says why, for the debug note.
#define KESTA_WINDOW_PLUGIN_ENTRY "kesta_window_toolkit"
extern "C" {
using KestaWindowToolkitEntry = platform::dialog::WindowToolkit* (*)(int version, char* why, std::size_t why_size);
}
