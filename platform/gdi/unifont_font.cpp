/*
 * Parses the font's text into flat tables and answers lookups from them. parse appends each
 * glyph's bytes to rows_ and records their offset and width under the code point; view turns these
 * back into a GlyphView. The tables do not change after parse, which keeps the pointers in a view
 * valid.
 */
#include "gdi/unifont_font.h"

#include "text/utf8.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::gdi {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code point before the colon, or -1 when the field is not 4 to 6 hex digits.
long code_field(std::string_view field) {
    if (field.size() < 4 || field.size() > 6) return -1;
    long code = 0;
    for (const char c : field) {
        const int digit = hex_digit(c);
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

// Appends the decoded bytes to out. A bad digit takes back the bytes already added, so a failed
// line leaves out as it was.
bool bitmap_field(std::string_view field, std::vector<std::uint8_t>& out) {
    if (field.size() != 32 && field.size() != 64) return false;
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < field.size(); i += 2) {
        const int high = hex_digit(field[i]);
        const int low = hex_digit(field[i + 1]);
        if (high < 0 || low < 0) {
            out.resize(start);
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace

std::unique_ptr<UnifontFont> UnifontFont::parse(std::string_view hex_file, std::string source) {
    auto font = std::unique_ptr<UnifontFont>(new UnifontFont);
    font->source_ = std::move(source);
    while (!hex_file.empty()) {
        const std::size_t end = hex_file.find('\n');
        std::string_view line = hex_file.substr(0, end);
        // A last line without a newline takes all that is left; npos + 1 would wrap to 0 and the
        // loop would never end.
        hex_file.remove_prefix(end == std::string_view::npos ? hex_file.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const long code = code_field(line.substr(0, colon));
        if (code < 0 || static_cast<std::size_t>(code) >= plane_size) continue;
        // Taken before the bytes are appended, so it marks the glyph's first row. It is an offset
        // and not a pointer because rows_ may move as it grows.
        const auto offset = static_cast<std::uint32_t>(font->rows_.size());
        if (!bitmap_field(line.substr(colon + 1), font->rows_)) continue;
        const auto index = static_cast<std::size_t>(code);
        // When a code point is repeated, the later line wins and the count does not rise.
        if (font->offsets_[index] == none) ++font->glyph_count_;
        font->offsets_[index] = offset;
        // "0041:" with 32 digits is 37 characters: 37 - 4 - 1 = 32, so 8 pixels wide; 64 digits
        // give 16.
        font->widths_[index] = static_cast<std::uint8_t>(line.size() - colon - 1 == 32 ? 8 : 16);
    }
    if (font->glyph_count_ == 0) return nullptr;
    return font;
}

std::unique_ptr<UnifontFont> UnifontFont::load(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read (Debian package unifont)";
        return nullptr;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::unique_ptr<UnifontFont> font = parse(content.str(), path);
    if (font == nullptr) error = path + ": holds no Unifont glyph";
    return font;
}

GlyphView UnifontFont::view(char32_t code) const {
    std::size_t index = code < plane_size ? code : text::replacement_character;
    if (offsets_[index] == none) index = text::replacement_character;
    // rows stays null in this view, and height 0 keeps a loop over the rows from reading it.
    if (offsets_[index] == none) {
        // A file without U+FFFD: an empty cell the width of a narrow glyph.
        return {.advance = 8, .height = 0, .stride = 1};
    }
    const int width = widths_[index];
    return {.advance = width,
            .left = 0,
            .top = 0,
            .width = width,
            .height = cell_height,
            .stride = width / 8,
            .rows = rows_.data() + offsets_[index]};
}

UnifontFont* stock_fixed_font(std::string& error) {
    static std::once_flag once;
    static std::unique_ptr<UnifontFont> font;
    static std::string load_error;
    // A failed load is not tried again: later calls get the same null and reason. Threads that
    // arrive during the load wait for it.
    std::call_once(once, [] { font = UnifontFont::load(default_unifont_path, load_error); });
    error = load_error;
    return font.get();
}

}  // namespace platform::gdi
