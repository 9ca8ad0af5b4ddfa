/*
 * Measures the text against the label's present font and size at each paint, leaves it to QLabel
 * when it fits, and otherwise draws it shortened in the middle.
 */
#include "fitted_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace kesta_window {

bool FittedLabel::fits(const QString& text) const {
    const QFontMetrics metrics(font());
    const QRect room = contentsRect();
    // Room for less than two lines counts as one line: at a line spacing of 13, a height of 25
    // does and 26 does not.
    const bool one_line = room.height() < 2 * metrics.lineSpacing();
    return !one_line || text.contains(QLatin1Char('\n')) || metrics.horizontalAdvance(text) <= room.width();
}

void FittedLabel::show_text(const QString& text) {
    setText(text);
    setToolTip(fits(text) ? QString() : text);
}

void FittedLabel::paintEvent(QPaintEvent* event) {
    if (fits(text())) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect room = contentsRect();
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(room, static_cast<int>(alignment()),
                     QFontMetrics(font()).elidedText(text(), Qt::ElideMiddle, room.width()));
}

}  // namespace kesta_window
