#pragma once
// Finding a dialog's window and its controls among the toolkit's widgets, as
// the window plugin names them: "dialog_<id>" and "control_<id>".

#include <QApplication>
#include <QString>
#include <QWidget>

namespace kesta_testing {

// The shown window of the dialog with this id, or null.
inline QWidget* shown_window(int dialog_id) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QStringLiteral("dialog_%1").arg(dialog_id)) return widget;
    }
    return nullptr;
}

template <typename Widget>
Widget* control(QWidget* window, int id) {
    return window->findChild<Widget*>(QStringLiteral("control_%1").arg(id));
}

}  // namespace kesta_testing
