#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace kesta_window {

QFont dialog_font(const platform::dialog::DialogTemplate& layout) {
    QFont font;
    // "MS Sans Serif" is rarely on a Linux desktop; Liberation Sans keeps the
    // widths the templates were drawn for, and fontconfig brings in faces for
    // the scripts it lacks (Hangul in a Korean file name).
    font.setFamilies({QString::fromStdString(layout.font), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPointSize(layout.font_points > 0 ? layout.font_points : 8);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounded as the 52-letter average always was: (width / 26 + 1) / 2.
    base_width_ = std::max(1, (letters / 26 + 1) / 2);
    base_height_ = std::max(1, metrics.height());
}

int DialogUnits::across(int units) const { return (units * base_width_ + 2) / 4; }

int DialogUnits::down(int units) const { return (units * base_height_ + 4) / 8; }

QRect DialogUnits::place(const platform::dialog::ControlTemplate& control) const {
    return {across(control.x), down(control.y), across(control.width), down(control.height)};
}

}  // namespace kesta_window
