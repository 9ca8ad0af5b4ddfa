/*
 * Builds a title from tag title and artist joined by " - ", or from the path's base name when both
 * are empty.
 */
#include "transfer/title_text.h"

#include "audio/file_paths.h"
#include "text/cp949.h"
#include "text/utf8.h"

namespace kesta::transfer {

std::string title_text(std::string_view path, const TagTitle* tag) {
    const std::string name_text = platform::text::utf8_or_cp949(audio::split_path(path).base_name);
    std::string text;
    if (tag != nullptr) {
        text = platform::text::utf8_or_cp949(tag->title);
        const std::string artist = platform::text::utf8_or_cp949(tag->artist);
        if (!artist.empty()) text += (text.empty() ? "" : " - ") + artist;
    }
    // Only the base name is cut to the byte limit; tag text keeps its full length.
    if (text.empty()) text = platform::text::utf8_prefix(name_text, title_name_bytes);
    return text + "/";
}

}  // namespace kesta::transfer
