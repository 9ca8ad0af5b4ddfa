/*
 * Opens a font, picks a face for each character, renders the character once and serves the cached
 * bitmap from then on. open must load the family's own face before any other, since faces_.front()
 * is the last resort of face_for and the ascent taken from it sets the baseline for fallback faces
 * too. files_ and faces_ run in parallel: entry i of one describes entry i of the other.
 */
#include "gdi/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

namespace platform::gdi {

struct FreeTypeFont::Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

namespace {

FT_Library library_of(void* library) { return static_cast<FT_Library>(library); }

// FreeType measures in 1/64 pixel; adding 32 rounds to the nearest, so 96 (1.5 pixels) gives 2 and
// 95 gives 1.
int pixels(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

}  // namespace

std::unique_ptr<FreeTypeFont> FreeTypeFont::open(const std::string& family, int cell_height, int weight,
                                                 std::string& error) {
    auto font = std::unique_ptr<FreeTypeFont>(new FreeTypeFont);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot be started";
        return nullptr;
    }
    font->library_ = library;
    font->family_ = family;
    font->cell_height_ = cell_height;
    font->weight_ = weight;
    const FontFile file = find_font_file(family, weight);
    if (file.path.empty()) {
        error = "no font answers to \"" + family + "\" (Debian package fonts-liberation)";
        return nullptr;
    }
    Face* face = font->open_face(file);
    if (face == nullptr) {
        error = file.path + ": FreeType cannot open it at " + std::to_string(cell_height) + " pixels";
        return nullptr;
    }
    font->ascent_ = pixels(face->face->size->metrics.ascender);
    return font;
}

FreeTypeFont::~FreeTypeFont() {
    // Closing the library frees the faces still open in it, so they must be closed first or each
    // would be freed twice.
    faces_.clear();
    if (library_ != nullptr) FT_Done_FreeType(library_of(library_));
}

FreeTypeFont::Face* FreeTypeFont::open_face(const FontFile& file) {
    auto face = std::make_unique<Face>();
    if (FT_New_Face(library_of(library_), file.path.c_str(), file.index, &face->face) != 0) return nullptr;
    // The cell height is ascent plus descent, as a font asked for by its
    // character height is sized.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, static_cast<FT_Long>(cell_height_) * 64, 0, 0};
    if (FT_Request_Size(face->face, &request) != 0) return nullptr;
    files_.push_back(file);
    faces_.push_back(std::move(face));
    return faces_.back().get();
}

FreeTypeFont::Face* FreeTypeFont::face_for(char32_t code) {
    // Open faces are tried in order, so the named family wins whenever it has the character; index
    // 0 means it has not.
    for (const auto& face : faces_) {
        if (FT_Get_Char_Index(face->face, code) != 0) return face.get();
    }
    const FontFile file = find_font_file(family_, weight_, code);
    // Fontconfig may offer a file that is already open; using that face avoids opening it again.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].path == file.path && files_[i].index == file.index) return faces_[i].get();
    }
    Face* fallback = file.path.empty() ? nullptr : open_face(file);
    return fallback != nullptr ? fallback : faces_.front().get();
}

FreeTypeFont::Rendered FreeTypeFont::render(Face& face, char32_t code) const {
    Rendered out{};
    if (FT_Load_Char(face.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
        return out;
    }
    const FT_GlyphSlot slot = face.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.advance = pixels(slot->advance.x);
    // Only the advance is kept here: height stays 0, so nothing is drawn but the pen still moves.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return out;
    out.left = slot->bitmap_left;
    // bitmap_top counts up from the baseline, the cell down from its top: ascent 12 and bitmap_top
    // 10 put the glyph at row 2.
    out.top = ascent_ - slot->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.stride = (out.width + 7) / 8;
    out.rows.resize(static_cast<std::size_t>(out.stride * out.height));
    const int pitch = bitmap.pitch;
    // With a negative pitch the top row is the last in memory. Either way the copy ends up top to
    // bottom, without row padding.
    const unsigned char* top_row = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * (out.height - 1);
    for (int row = 0; row < out.height; ++row) {
        std::memcpy(out.rows.data() + row * out.stride, top_row + row * pitch, static_cast<std::size_t>(out.stride));
    }
    return out;
}

GlyphView FreeTypeFont::glyph(char32_t code) {
    auto found = glyphs_.find(code);
    if (found == glyphs_.end()) {
        Face* face = face_for(code);
        // An unordered_map does not move its elements as it grows, so the rows pointers handed out
        // earlier stay valid.
        found = glyphs_.emplace(code, render(*face, code)).first;
    }
    const Rendered& r = found->second;
    return {.advance = r.advance,
            .left = r.left,
            .top = r.top,
            .width = r.width,
            .height = r.height,
            .stride = r.stride,
            .rows = r.rows.data()};
}

}  // namespace platform::gdi
