/*
 * Describes the wanted font as a fontconfig pattern, takes the single best match and copies out
 * its file and face index.
 */
#include "gdi/font_files.h"

#include <fontconfig/fontconfig.h>

namespace platform::gdi {

FontFile find_font_file(const std::string& family, int weight, char32_t code) {
    FontFile found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* characters = nullptr;
    if (code != 0) {
        characters = FcCharSetCreate();
        FcCharSetAddChar(characters, code);
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    }
    // FcFontMatch expects both substitutions to have been applied to the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* path = nullptr;
        FcCharSet* has = nullptr;
        // A match is only the nearest font and may still lack the character, so its character set
        // is checked.
        const bool has_code = code == 0 || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                                            FcCharSetHasChar(has, code));
        if (has_code && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            // The path belongs to match, so it is copied before match is destroyed.
            found.path = reinterpret_cast<const char*>(path);
            FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
        }
        FcPatternDestroy(match);
    }
    if (characters != nullptr) FcCharSetDestroy(characters);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace platform::gdi
