// Title lines drawn per second: our renderer (layout, Unifont glyphs, canvas
// and packing, as a copy makes its images) against FreeType rasterising the
// same lines in Liberation Mono, monochrome, into the same 128 x 16 bitmap.
// Both halves run in every iteration, one after the other, so their ratio
// compares them on the same machine at the same moment; the iteration time
// Google Benchmark prints covers both, and the counters are what matter.

#include "gdi/canvas.h"
#include "gdi/font_files.h"
#include "gdi/unifont_font.h"
#include "text/utf8.h"
#include "transfer/title_images.h"
#include "transfer/title_layout.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> titles = {
    "Song - Band/",
    "A Very Long Title That Needs More Than One Line - Some Artist/",
    "\xEB\x85\xB8\xEB\x9E\x98 - \xEA\xB0\x80\xEC\x88\x98/",
    "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 Hello \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
    "\xEC\xA0\x9C\xEB\xAA\xA9\xEC\x9E\x85\xEB\x8B\x88\xEB\x8B\xA4/",
    "AC/DC - Highway/",
    "01 Track/",
};

// FreeType drawing a line as a text renderer does: load and rasterise each
// character, then copy its bits to the pen position.
class FreeTypeLines {
public:
    bool open() {
        const platform::gdi::FontFile file = platform::gdi::find_font_file("Courier New", 400);
        if (file.path.empty() || FT_Init_FreeType(&library_) != 0) return false;
        if (FT_New_Face(library_, file.path.c_str(), file.index, &face_) != 0) return false;
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, 16 * 64, 0, 0};
        if (FT_Request_Size(face_, &request) != 0) return false;
        ascent_ = static_cast<int>((face_->size->metrics.ascender + 32) >> 6);
        return true;
    }
    ~FreeTypeLines() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

    platform::gdi::Canvas::Image draw(std::string_view line) const {
        platform::gdi::Canvas canvas;
        int pen = 0;
        for (std::size_t at = 0; at < line.size();) {
            const platform::text::Utf8Char c = platform::text::decode_utf8(line, at);
            at += c.length;
            if (FT_Load_Char(face_, c.code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
            const FT_GlyphSlot slot = face_->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    if ((bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8] & (0x80u >> (column % 8))) != 0) {
                        canvas.set_ink(pen + slot->bitmap_left + static_cast<int>(column),
                                       1 + ascent_ - slot->bitmap_top + static_cast<int>(row));
                    }
                }
            }
            pen += static_cast<int>((slot->advance.x + 32) >> 6);
        }
        return canvas.image();
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int ascent_ = 0;
};

bool has_ink(const platform::gdi::Canvas::Image& image) {
    for (const std::uint8_t byte : image) {
        if (byte != 0) return true;
    }
    return false;
}

void title_lines(benchmark::State& state) {
    std::string error;
    platform::gdi::UnifontFont* unifont = platform::gdi::stock_fixed_font(error);
    FreeTypeLines freetype;
    if (unifont == nullptr || !freetype.open()) {
        state.SkipWithError("a font is missing (scripts/setup.sh installs unifont and fonts-liberation)");
        return;
    }
    // The lines our layout makes; FreeType draws exactly these.
    std::vector<std::string> lines;
    for (const std::string& title : titles) {
        for (const kesta::transfer::TitleLine& line : kesta::transfer::lay_out_title(title, *unifont).lines) {
            lines.emplace_back(line.text);
        }
    }
    for (const std::string& line : lines) {
        if (!has_ink(freetype.draw(line))) {
            state.SkipWithError("FreeType drew an empty line");
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{};
    Clock::duration theirs{};
    std::size_t drawn = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::string& title : titles) {
            const kesta::transfer::TitleImages images = kesta::transfer::render_title(title, *unifont);
            benchmark::DoNotOptimize(images.images.data());
        }
        const auto middle = Clock::now();
        for (const std::string& line : lines) {
            const platform::gdi::Canvas::Image image = freetype.draw(line);
            benchmark::DoNotOptimize(image.data());
        }
        const auto end = Clock::now();
        ours += middle - start;
        theirs += end - middle;
        drawn += lines.size();
    }
    const double ours_s = std::chrono::duration<double>(ours).count();
    const double theirs_s = std::chrono::duration<double>(theirs).count();
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["ours_lines_per_s"] = static_cast<double>(drawn) / ours_s;
    state.counters["freetype_lines_per_s"] = static_cast<double>(drawn) / theirs_s;
    state.counters["ours_vs_freetype"] = theirs_s / ours_s;
}

}  // namespace

BENCHMARK(title_lines);
