#pragma once
// The stock fixed font: GNU Unifont's bitmap glyphs from its .hex file
// (one line per character, "XXXX:" and 32 or 64 hex digits: 16 rows of 8 or
// 16 pixels). Cell 16 pixels high, glyphs 8 or 16 wide, plane 0 only.
// Characters the file lacks are drawn as its U+FFFD.

#include "gdi/font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdi {

inline constexpr const char* default_unifont_path = "/usr/share/unifont/unifont.hex";

class UnifontFont final : public Font {
public:
    // Null, with the reason in `error`, when the file cannot be read or holds
    // no glyph. Lines that are not glyphs are passed over.
    static std::unique_ptr<UnifontFont> load(const std::string& path, std::string& error);
    // `source` names where the text came from, for description().
    static std::unique_ptr<UnifontFont> parse(std::string_view hex_file, std::string source);

    int height() const override { return cell_height; }
    int weight() const override { return 400; }
    GlyphView glyph(char32_t code) override { return view(code); }
    int advance(char32_t code) override { return view(code).advance; }
    std::string description() const override { return "GNU Unifont (" + source_ + ")"; }

    // Const and free of caches, so one loaded font can serve every thread.
    GlyphView view(char32_t code) const;
    std::size_t glyph_count() const { return glyph_count_; }

    static constexpr int cell_height = 16;

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static constexpr std::size_t plane_size = 0x10000;

    std::vector<std::uint32_t> offsets_ = std::vector<std::uint32_t>(plane_size, none);
    std::vector<std::uint8_t> widths_ = std::vector<std::uint8_t>(plane_size, 0);
    std::vector<std::uint8_t> rows_;
    std::size_t glyph_count_ = 0;
    std::string source_;
};

// The process's stock fixed font, loaded from default_unifont_path on first
// use; null (and the reason in `error`) when it cannot be.
UnifontFont* stock_fixed_font(std::string& error);

}  // namespace platform::gdi
