#pragma once
// The font titles are drawn in: the system's stock fixed font while its
// characters are under 20 pixels high (they must fit the 16-pixel display
// line), else "Courier New" with a 16-pixel character height and the stock
// font's weight.

#include "gdi/font.h"

#include <memory>
#include <string>

namespace kesta::transfer {

inline constexpr int tallest_stock_font = 19;
inline constexpr int courier_height = 16;
inline constexpr const char* courier_face = "Courier New";

class TitleFont {
public:
    // `stock` is the stock fixed font, or null when there is none; it must
    // outlive the choice. font() is null when neither font can be had, with
    // the reasons in error().
    explicit TitleFont(platform::gdi::Font* stock);

    platform::gdi::Font* font() const { return font_; }
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<platform::gdi::Font> created_;
    platform::gdi::Font* font_ = nullptr;
    std::string error_;
};

}  // namespace kesta::transfer
