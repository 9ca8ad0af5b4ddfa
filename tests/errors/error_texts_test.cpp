/*
 * Checks the error texts in English and Korean and the rule that picks the language from the
 * locale variables. Each test sets those variables through a scoped LocaleEnvironment, asks for a
 * text and lets the scope restore them. The language is chosen anew at each call, as the tests
 * switch it within one process.
 */
#include "kesta/kesta.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
public:
    // A null argument unsets the variable, while an empty string sets it to empty; the language
    // test relies on the difference.
    LocaleEnvironment(const char* lc_all, const char* lc_messages, const char* lang) {
        set("LC_ALL", lc_all);
        set("LC_MESSAGES", lc_messages);
        set("LANG", lang);
    }
    // A variable that was unset before is unset again, not left empty.
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value.has_value()) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer from getenv.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct TextCase {
    int error;
    const char* english;
    const char* korean;
};

// Compared character for character, so spelling and double spaces count. Bad block is the positive
// 15, and -9 has no text.
const TextCase texts[] = {
    {-1, "KESTA communication error.", "KESTA 과의 통신에 이상이 생겼습니다."},
    {-2, "did not supported  KESTA  Player.", "지원하지않는 KESTA  입니다."},
    {-3, "Specific port device not found.", "지정한 포트가 존재하지않습니다."},
    {-4, "already used port device.", "이미 사용하는 포트입니다."},
    {-5, "did not found Docking Station.", "도킹스테이션을 찾을 수 없습니다."},
    {-6, "Not enough memory in Player.", "플레이어내의 메모리 용량이 부족합니다."},
    {-7, "Transfer timeout error.", "전송시 타임아웃 에러."},
    {-8, "KESTA  not found.", "KESTA  이 존재하지않습니다."},
    {15, "Bad block existed.", "손상된 블록이 존재합니다."},
    {-10, "Player Memory clip Removed.", "메모리가 존재하지않습니다."},
    {-11, "critical error found.", "치명적 에러발생"},
    {-12, "Datablock checksum error.", "데이타 블록 체크섬에러"},
    {-13, "not supported media found.", "지원하지않는 저장매체가 발견되었습니다."},
    {-14, "not enough memory in Manager.", "메모리가 부족합니다."},
    {-15, "User break.", "사용자에의해 중단되었습니다."},
    {-16, "too many files.", "파일이 너무많습니다."},
    {-17, "File not found.", "파일이 존재하지않습니다."},
    {-18, "File skiped.", "파일이 무시되었습니다."},
    {-19, "KESTA handle corrupt.", "KESTA 핸들이 올바르지않습니다."},
    {-20, "Player changed.", "플레이어가 변경되었습니다."},
    {-29, "Not supported File Type.", "지원하지않는 파일종류입니다."},
};

TEST(ErrorTexts, EveryErrorHasItsTextInBothLanguages) {
    for (const TextCase& c : texts) {
        {
            LocaleEnvironment english(nullptr, nullptr, "en_US.UTF-8");
            EXPECT_STREQ(kesGetErrorString(c.error), c.english) << c.error;
        }
        {
            LocaleEnvironment korean(nullptr, nullptr, "ko_KR.UTF-8");
            EXPECT_STREQ(kesGetErrorString(c.error), c.korean) << c.error;
        }
    }
}

TEST(ErrorTexts, NumbersWithoutTextGiveEmptyText) {
    LocaleEnvironment english(nullptr, nullptr, "C");
    // These include the gap at -9, both edges of the gap between -20 and -29, and the numbers just
    // past -29 and 15.
    for (int error : {-9, 0, -21, -28, -30, 16, 21, 1}) {
        EXPECT_STREQ(kesGetErrorString(error), "") << error;
    }
}

TEST(ErrorTexts, LanguageFollowsTheFirstLocaleVariableSet) {
    {
        LocaleEnvironment all_wins("C", "ko_KR", "ko_KR");
        EXPECT_STREQ(kesGetErrorString(-1), "KESTA communication error.");
    }
    {
        // An empty LC_ALL counts as not set, so LC_MESSAGES decides, ahead of LANG.
        LocaleEnvironment messages("", "ko_KR.eucKR", "en_US");
        EXPECT_STREQ(kesGetErrorString(-1), "KESTA 과의 통신에 이상이 생겼습니다.");
    }
    {
        LocaleEnvironment nothing(nullptr, nullptr, nullptr);
        EXPECT_STREQ(kesGetErrorString(-17), "File not found.");
    }
}

// A caller that wants to keep a text must copy it before the next call: first and second are the
// same pointer, so first now reads as the text for -20.
TEST(ErrorTexts, OneBufferServesEveryCall) {
    LocaleEnvironment english(nullptr, nullptr, "C");
    const char* first = kesGetErrorString(-19);
    EXPECT_STREQ(first, "KESTA handle corrupt.");
    const char* second = kesGetErrorString(-20);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Player changed.");
}

}  // namespace
