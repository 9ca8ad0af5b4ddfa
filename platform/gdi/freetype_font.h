#pragma once
// A named scalable font (found through fontconfig) rendered in one bit per
// pixel by FreeType at a given character cell height, as a font created by
// face name and height. Characters the font lacks come from the font that
// fontconfig offers for them (as a Korean title in "Courier New" still shows
// its Hangul), on the same baseline.

#include "gdi/font.h"
#include "gdi/font_files.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gdi {

class FreeTypeFont final : public Font {
public:
    // Null, with the reason in `error`, when no font answers to the family
    // or FreeType cannot open it. Not for use by two threads at once.
    static std::unique_ptr<FreeTypeFont> open(const std::string& family, int cell_height, int weight,
                                              std::string& error);
    ~FreeTypeFont() override;
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    int height() const override { return cell_height_; }
    int weight() const override { return weight_; }
    GlyphView glyph(char32_t code) override;
    int advance(char32_t code) override { return glyph(code).advance; }

    std::string description() const override { return family_ + " (" + files_.front().path + ")"; }

private:
    struct Rendered {
        int advance, left, top, width, height, stride;
        std::vector<std::uint8_t> rows;
    };
    struct Face;

    FreeTypeFont() = default;
    Face* face_for(char32_t code);
    Face* open_face(const FontFile& file);
    Rendered render(Face& face, char32_t code) const;

    void* library_ = nullptr;  // FT_Library
    std::vector<FontFile> files_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::string family_;
    int cell_height_ = 0;
    int weight_ = 400;
    int ascent_ = 0;
    std::unordered_map<char32_t, Rendered> glyphs_;
};

}  // namespace platform::gdi
