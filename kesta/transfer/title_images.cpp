/*
 * Turns laid-out title lines into bitmaps and packs them into a byte area.
 */
#include "transfer/title_images.h"

#include "gdi/text_out.h"

#include <algorithm>

namespace kesta::transfer {

TitleImages render_title(std::string_view text, platform::gdi::Font& font) {
    const TitleLayout layout = lay_out_title(text, font);
    TitleImages title;
    title.title_lines = layout.title_lines;
    title.image_bytes = layout.image_bytes;
    platform::gdi::Canvas canvas;
    for (const TitleLine& line : layout.lines) {
        // One canvas serves all lines, so the previous line's pixels must go first.
        canvas.clear();
        platform::gdi::draw_text(canvas, font, 0, 1, line.text);
        title.images.push_back(canvas.image());
    }
    return title;
}

std::size_t store_title_images(const TitleImages& title, std::span<std::uint8_t> area) {
    std::size_t written = 0;
    for (const platform::gdi::Canvas::Image& image : title.images) {
        // Images are stored whole or not at all: a 600-byte area takes two and leaves 88 bytes
        // untouched.
        if (area.size() - written < image.size()) break;
        std::copy(image.begin(), image.end(), area.begin() + static_cast<std::ptrdiff_t>(written));
        written += image.size();
    }
    return written;
}

}  // namespace kesta::transfer
