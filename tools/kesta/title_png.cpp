/*
 * Enlarges the title images into rows of grey bytes in memory, then has libpng write those rows to
 * a file. The whole picture exists before libpng starts, which gives the header its height and
 * leaves no row to be allocated while an error jump is possible.
 */
#include "title_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int image_width = 128;
constexpr int image_height = 16;
constexpr png_byte ink_grey = 0;
constexpr png_byte paper_grey = 255;
constexpr png_byte rule_grey = 160;

// Rows of the picture, 8-bit grey: each image, then a rule under all but the last.
std::vector<std::vector<png_byte>> picture_rows(const KestaTitle& title, int scale) {
    std::vector<std::vector<png_byte>> rows;
    const auto width = static_cast<std::size_t>(image_width * scale);
    for (int image = 0; image < title.image_count; ++image) {
        // The rule goes in front of every image but the first, so none follows the last. Two
        // images at scale 4 give 64 + 4 + 64 = 132 rows of 512 bytes.
        if (image > 0) rows.insert(rows.end(), static_cast<std::size_t>(scale), std::vector<png_byte>(width, rule_grey));
        for (int y = 0; y < image_height; ++y) {
            std::vector<png_byte> row(width);
            for (int x = 0; x < image_width; ++x) {
                // One byte is one pixel, so filling `scale` bytes widens the pixel; inserting the
                // finished row `scale` times below makes it a square.
                std::memset(row.data() + x * scale, title_pixel_is_ink(title, image, x, y) ? ink_grey : paper_grey,
                            static_cast<std::size_t>(scale));
            }
            rows.insert(rows.end(), static_cast<std::size_t>(scale), row);
        }
    }
    // A title with no image still gives a readable (empty) picture.
    if (rows.empty()) rows.assign(static_cast<std::size_t>(image_height * scale), std::vector<png_byte>(width, paper_grey));
    return rows;
}

// libpng reports failure by a long jump back here; nothing in this frame
// changes after setjmp.
bool write_rows(png_structp png, png_infop info, std::FILE* file, std::vector<std::vector<png_byte>>& rows) {
    // The jump skips destructors, so the rows and the file belong to the caller, which releases
    // them on either outcome.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    // The width is taken from the first row, so there must be one; picture_rows sees to that even
    // for a title without images.
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.front().size()), static_cast<png_uint_32>(rows.size()), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::vector<png_byte>& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool write_title_png(const KestaTitle& title, int scale, const std::string& path, std::string& error) {
    std::vector<std::vector<png_byte>> rows = picture_rows(title, scale);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = info != nullptr && write_rows(png, info, file, rows);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    if (std::fclose(file) != 0) written = false;
    if (!written) error = path + ": the PNG could not be written";
    return written;
}
