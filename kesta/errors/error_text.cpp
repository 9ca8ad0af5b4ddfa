/*
 * Turns an error number into its text in the user's language, by way of a text number that is 0
 * for unknown errors.
 */
#include "errors/error_text.h"

#include "kesta/kesta.h"

#include <cstdlib>
#include <cstring>

namespace kesta::errors {

int text_number(std::int32_t error) {
    // Texts run 13, 14, ... for -1, -2, ...; -9 has none because +15 took its text.
    if (error == ERR_BAD_BLOCK) return 21;
    if ((error <= -1 && error >= -20 && error != -9) || error == ERR_UNSUPPORTED_FILE_TYPE) {
        // -1 gives 13, -20 gives 32 and -29 gives 41.
        return 12 - error;
    }
    return 0;
}

resources::Language user_language() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        // The first non-empty variable decides, Korean or not: LC_ALL=C with LANG=ko_KR gives
        // English.
        return std::strncmp(value, "ko", 2) == 0 ? resources::Language::korean : resources::Language::english;
    }
    return resources::Language::english;
}

std::string_view error_text(std::int32_t error, resources::Language language) {
    const int number = text_number(error);
    return number == 0 ? std::string_view{} : resources::string_table(language, number);
}

}  // namespace kesta::errors
