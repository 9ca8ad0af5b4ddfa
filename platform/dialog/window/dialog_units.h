#pragma once
// Dialog units to pixels: across, a quarter of the dialog font's average
// character width (taken over the 52 Latin letters, as dialog templates were
// laid out for); down, an eighth of its height.

#include "dialog/dialog_template.h"

#include <QFont>
#include <QRect>

namespace kesta_window {

// The template's face where the system has it, else a like sans-serif.
QFont dialog_font(const platform::dialog::DialogTemplate& layout);

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int across(int units) const;
    int down(int units) const;
    QRect place(const platform::dialog::ControlTemplate& control) const;

private:
    int base_width_;
    int base_height_;
};

}  // namespace kesta_window
