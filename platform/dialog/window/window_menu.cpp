/*
 * Turns a template's system menu into toolkit actions that act on the dialog and then settle.
 */
#include "window_menu.h"

namespace kesta_window {

QMenu* make_window_menu(QWidget& window, platform::dialog::ShownDialog& dialog, std::function<void()> settle) {
    const platform::dialog::DialogTemplate& layout = dialog.layout();
    if (!layout.system_menu) return nullptr;
    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("window_menu"));
    // The dialog is captured by reference, so it must outlive the menu; settle is copied, and runs
    // second so that it sees the action's effect.
    menu->addAction(QStringLiteral("&Close"), &window, [&dialog, settle] {
        dialog.close();
        settle();
    });
    if (!layout.menu_entries.empty()) menu->addSeparator();
    for (const platform::dialog::MenuEntry& entry : layout.menu_entries) {
        const unsigned command = entry.command;
        menu->addAction(QString::fromStdString(entry.text), &window, [&dialog, settle, command] {
            dialog.system_command(command);
            settle();
        });
    }
    return menu;
}

}  // namespace kesta_window
