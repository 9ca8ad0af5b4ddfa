#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace kesta_window {
namespace {

// The faces of Korean dialogs (Gulim, Dotum, Batang, Gungsuh), by their
// Hangul or their Latin names.
bool korean_face(const QString& face) {
    for (const QChar c : face) {
        if (c.script() == QChar::Script_Hangul) return true;
    }
    static const QStringList latin_names = {
        QStringLiteral("Gulim"),  QStringLiteral("GulimChe"),  QStringLiteral("Dotum"),   QStringLiteral("DotumChe"),
        QStringLiteral("Batang"), QStringLiteral("BatangChe"), QStringLiteral("Gungsuh"), QStringLiteral("GungsuhChe")};
    return latin_names.contains(face, Qt::CaseInsensitive);
}

}  // namespace

QFont dialog_font(const platform::dialog::DialogTemplate& layout) {
    QFont font;
    const QString face = QString::fromStdString(layout.font);
    QStringList families = {face};
    // A Korean face is rarely on a Linux desktop: a Hangul face takes its
    // place (Nanum Gothic, Debian's fonts-nanum, is drawn like Gulim), else
    // any face the system has for Korean.
    if (korean_face(face)) {
        families << QStringLiteral("NanumGothic") << QStringLiteral("Noto Sans CJK KR") << QStringLiteral("UnDotum")
                 << QStringLiteral("Baekmuk Gulim");
        const QStringList korean = QFontDatabase::families(QFontDatabase::Korean);
        if (!korean.isEmpty()) families << korean.front();
    }
    // "MS Sans Serif" is rarely on a Linux desktop either; Liberation Sans
    // keeps the widths the templates were drawn for, and fontconfig brings
    // in faces for the scripts it lacks (Hangul in a Korean file name).
    families << QStringLiteral("Microsoft Sans Serif") << QStringLiteral("Liberation Sans")
             << QStringLiteral("DejaVu Sans") << QStringLiteral("sans-serif");
    font.setFamilies(families);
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
