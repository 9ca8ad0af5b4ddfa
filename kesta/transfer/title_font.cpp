/*
 * Chooses the font once, in the constructor: font_ either borrows the stock font or points to the
 * one created_ owns.
 */
#include "transfer/title_font.h"

#include "gdi/freetype_font.h"

namespace kesta::transfer {

TitleFont::TitleFont(platform::gdi::Font* stock) {
    if (stock != nullptr && stock->height() <= tallest_stock_font) {
        font_ = stock;
        return;
    }
    const int weight = stock != nullptr ? stock->weight() : 400;
    created_ = platform::gdi::FreeTypeFont::open(courier_face, courier_height, weight, error_);
    font_ = created_.get();
}

}  // namespace kesta::transfer
