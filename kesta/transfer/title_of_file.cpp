/*
 * Finds a file's title text and draws it into the image area of its block. make_title_images
 * chains the steps: text, font, rendering, storing.
 */
#include "transfer/title_of_file.h"

#include "audio/information.h"
#include "debug/debug_sink.h"
#include "gdi/unifont_font.h"
#include "transfer/title_font.h"
#include "transfer/title_images.h"
#include "transfer/title_text.h"

#include <cstring>
#include <string_view>

namespace kesta::transfer {
namespace {

// A tag field that is completely filled has no terminator, so the search stops at the array's end.
template <std::size_t N>
std::string_view field(const char (&text)[N]) {
    return {text, strnlen(text, N)};
}

}  // namespace

std::optional<std::string> title_text_of_file(const char* path) {
    Mp3Information information{};
    if (path == nullptr || !audio::read_information(path, information)) return std::nullopt;
    const Id3TagRecord& tag = information.tag;
    if (std::memcmp(tag.tag_id, "TAG", 3) != 0) return title_text(path, nullptr);
    // These views point into information, which stays alive through the call below.
    const TagTitle title{field(tag.title), field(tag.artist)};
    return title_text(path, &title);
}

std::uint32_t make_title_images(const char* path, std::span<std::uint8_t> area, std::uint16_t& offset) {
    // Set first so that both early returns leave it at 0.
    offset = 0;
    const std::optional<std::string> text = title_text_of_file(path);
    if (!text) return 0;
    std::string stock_error;
    const TitleFont font(platform::gdi::stock_fixed_font(stock_error));
    if (font.font() == nullptr) {
        platform::debug_note("title images: no font: %s; %s", stock_error.c_str(), font.error().c_str());
        return 0;
    }
    const TitleImages title = render_title(*text, *font.font());
    offset = static_cast<std::uint16_t>(store_title_images(title, area));
    // Two title lines and 784 image bytes give 0x00020310.
    return static_cast<std::uint32_t>(title.title_lines) << 16 | title.image_bytes;
}

}  // namespace kesta::transfer
