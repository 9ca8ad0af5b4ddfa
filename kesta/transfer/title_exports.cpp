/*
 * Fills a caller's KestaTitle with the title images for a file or for a given text. Both exports
 * settle the title text first and then share fill, which chooses the font, renders the lines and
 * copies the images and counts. They return 1 when the title was rendered and 0 otherwise.
 */
#include "errors/export_guard.h"
#include "gdi/unifont_font.h"
#include "kesta/kesta_ext.h"
#include "text/utf8.h"
#include "transfer/title_font.h"
#include "transfer/title_images.h"
#include "transfer/title_of_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace errors = kesta::errors;

namespace {

// Keeps one byte of the field for the terminator, so a longer text is shortened to at most N - 1
// bytes.
template <std::size_t N>
void put(char (&field)[N], std::string_view text) {
    const std::string_view fits = platform::text::utf8_prefix(text, N - 1);
    std::memcpy(field, fits.data(), fits.size());
    field[fits.size()] = '\0';
}

// Clears the record first, so after a failure the images and counts are zero and problem holds the
// reason. The title text is kept even when no font is found.
int32_t fill(const std::optional<std::string>& text, KestaTitle* title) {
    *title = KestaTitle{};
    if (!text) {
        put(title->problem, "the file cannot be opened");
        return 0;
    }
    put(title->text, *text);
    std::string stock_error;
    const kesta::transfer::TitleFont font(platform::gdi::stock_fixed_font(stock_error));
    if (font.font() == nullptr) {
        put(title->problem, stock_error + "; " + font.error());
        return 0;
    }
    put(title->font, font.font()->description());
    const kesta::transfer::TitleImages images = kesta::transfer::render_title(*text, *font.font());
    const std::size_t stored = kesta::transfer::store_title_images(images, title->images);
    // Counts the images that fitted the record: 768 stored bytes make 3.
    title->image_count = static_cast<uint16_t>(stored / kesta::transfer::title_image_bytes);
    title->title_lines = images.title_lines;
    title->image_bytes = images.image_bytes;
    return 1;
}

}  // namespace

extern "C" {

KESTA_API int32_t kesta_ext_title_of_file(const char* path, KestaTitle* title) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        if (title == nullptr) return 0;
        return fill(kesta::transfer::title_text_of_file(path), title);
    });
}

KESTA_API int32_t kesta_ext_title_of_text(const char* text, KestaTitle* title) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        if (title == nullptr) return 0;
        // A lone slash is one empty piece, which makes no lines.
        if (text == nullptr) return fill(std::string("/"), title);
        std::string pieces = text;
        // The layout drops text after the last slash, so "Song/Band" must become "Song/Band/" to
        // keep its second line.
        if (pieces.empty() || pieces.back() != '/') pieces += '/';
        return fill(pieces, title);
    });
}

}  // extern "C"
