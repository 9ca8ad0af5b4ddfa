#pragma once
// Pictures held as data (dialog_template.h: a picture control's drawing, a
// dialog's icon) as the toolkit's pixmaps.

#include "dialog/dialog_template.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace kesta_window {

// Null for a picture whose pixels do not fill its width and height.
QPixmap pixmap_of(const platform::dialog::Picture& picture);

// The pixmap fitted into a control's box: enlarged by whole steps, so the
// pixels of a small drawing stay sharp, or reduced smoothly when the box is
// smaller than the drawing.
QPixmap fitted(const QPixmap& pixmap, QSize box);

// The dialog's icon at its own size and enlarged by whole steps, for title
// bars and task lists that ask for larger ones.
QIcon icon_of(const platform::dialog::Picture& picture);

}  // namespace kesta_window
