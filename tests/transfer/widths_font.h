#pragma once
// A font that is only a width table: each listed character has its advance,
// every other one 8 pixels; glyphs have no ink. Lets a test set up exact sums.

#include "gdi/font.h"

#include <map>
#include <string>

namespace transfer_test {

class WidthsFont final : public platform::gdi::Font {
public:
    explicit WidthsFont(std::map<char32_t, int> widths, int height = 16) : widths_(std::move(widths)), height_(height) {}

    int height() const override { return height_; }
    int weight() const override { return 400; }
    platform::gdi::GlyphView glyph(char32_t code) override { return {.advance = advance(code)}; }
    int advance(char32_t code) override {
        const auto found = widths_.find(code);
        return found == widths_.end() ? 8 : found->second;
    }
    std::string description() const override { return "widths"; }

private:
    std::map<char32_t, int> widths_;
    int height_;
};

}  // namespace transfer_test
