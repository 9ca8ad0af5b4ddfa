#pragma once
// A dialog's window menu (the system menu of the templates). Linux desktops
// give a program no way to add entries to the menu the window manager draws
// for a title bar, so a dialog with a window menu offers its own, the same
// entries in the same order: Close and, below a separator, the template's
// entries (MenuEntry). It opens as the window's context menu (the right
// button anywhere on the dialog, or the keyboard's context-menu key) and with
// Alt+Space at the window's top-left corner, where the system menu opened on
// the system the templates come from (a window manager that keeps Alt+Space
// for its own menu leaves the context menu).

#include "dialog/window/window_plugin.h"

#include <QMenu>

#include <functional>

namespace kesta_window {

// Null for a dialog without a window menu. Close is the dialog's close rule,
// as the window manager's close; an entry sends its command (msg_syscommand).
// `settle` runs after either. The menu is a child of `window`.
QMenu* make_window_menu(QWidget& window, platform::dialog::ShownDialog& dialog, std::function<void()> settle);

}  // namespace kesta_window
