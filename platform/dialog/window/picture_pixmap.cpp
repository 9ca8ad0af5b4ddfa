/*
 * Turns pixel arrays into pixmaps and icons. Data whose size does not add up gives a null pixmap,
 * which the scaling functions pass on as an empty result, so callers need no check of their own.
 */
#include "picture_pixmap.h"

#include <QImage>

#include <algorithm>

namespace kesta_window {
namespace {

// Larger than any drawing a template holds; a bigger size is taken for a
// fault in the data rather than drawn.
constexpr int largest_side = 4096;

}  // namespace

QPixmap pixmap_of(const platform::dialog::Picture& picture) {
    // The sides are checked before they are multiplied, and the count must match exactly, so the
    // row copies below stay inside the array.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > largest_side || picture.height > largest_side ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return {};
    }
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint32_t* source = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        std::copy(source, source + picture.width, row);
    }
    return QPixmap::fromImage(image);
}

QPixmap fitted(const QPixmap& pixmap, QSize box) {
    // A null pixmap has a width of 0, which the next line would divide by.
    if (pixmap.isNull() || box.isEmpty()) return {};
    // Whole steps that fit both ways: a 32 x 32 drawing in a 100 x 70 box allows 3 and 2, so it is
    // drawn at 64 x 64. In a 100 x 30 box the step is 0, and it shrinks to 30 x 30.
    const int step = std::min(box.width() / pixmap.width(), box.height() / pixmap.height());
    if (step >= 1) return pixmap.scaled(pixmap.size() * step, Qt::KeepAspectRatio, Qt::FastTransformation);
    return pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon icon_of(const platform::dialog::Picture& picture) {
    const QPixmap pixmap = pixmap_of(picture);
    QIcon icon;
    if (pixmap.isNull()) return icon;
    // A 16 x 16 drawing gives sizes 16, 32, 48 and 64.
    for (const int step : {1, 2, 3, 4}) {
        icon.addPixmap(pixmap.scaled(pixmap.size() * step, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    return icon;
}

}  // namespace kesta_window
