/*
 * Turns a text number into its message, in English or Korean. Both tables are compile-time arrays
 * of literals, so the views handed out stay valid for the whole run of the library. A lookup
 * chooses the table by language and scans it from the front; a number without an entry gives an
 * empty view, not an error.
 */
#include "resources/strings.h"

#include <algorithm>
#include <iterator>

namespace kesta::resources {
namespace {

struct Entry {
    int number;
    std::string_view text;
};

// The numbers run from 13 to 32 and then jump to 41, which is why the table is searched and not
// indexed. The Korean table lists the same numbers, and a text added here belongs there too: a
// lookup does not fall back to the other language.
constexpr Entry english[] = {
    {13, "KESTA communication error."},
    {14, "did not supported  KESTA  Player."},
    {15, "Specific port device not found."},
    {16, "already used port device."},
    {17, "did not found Docking Station."},
    {18, "Not enough memory in Player."},
    {19, "Transfer timeout error."},
    {20, "KESTA  not found."},
    {21, "Bad block existed."},
    {22, "Player Memory clip Removed."},
    {23, "critical error found."},
    {24, "Datablock checksum error."},
    {25, "not supported media found."},
    {26, "not enough memory in Manager."},
    {27, "User break."},
    {28, "too many files."},
    {29, "File not found."},
    {30, "File skiped."},
    {31, "KESTA handle corrupt."},
    {32, "Player changed."},
    {41, "Not supported File Type."},
};

constexpr Entry korean[] = {
    {13, "KESTA 과의 통신에 이상이 생겼습니다."},
    {14, "지원하지않는 KESTA  입니다."},
    {15, "지정한 포트가 존재하지않습니다."},
    {16, "이미 사용하는 포트입니다."},
    {17, "도킹스테이션을 찾을 수 없습니다."},
    {18, "플레이어내의 메모리 용량이 부족합니다."},
    {19, "전송시 타임아웃 에러."},
    {20, "KESTA  이 존재하지않습니다."},
    {21, "손상된 블록이 존재합니다."},
    {22, "메모리가 존재하지않습니다."},
    {23, "치명적 에러발생"},
    {24, "데이타 블록 체크섬에러"},
    {25, "지원하지않는 저장매체가 발견되었습니다."},
    {26, "메모리가 부족합니다."},
    {27, "사용자에의해 중단되었습니다."},
    {28, "파일이 너무많습니다."},
    {29, "파일이 존재하지않습니다."},
    {30, "파일이 무시되었습니다."},
    {31, "KESTA 핸들이 올바르지않습니다."},
    {32, "플레이어가 변경되었습니다."},
    {41, "지원하지않는 파일종류입니다."},
};

template <std::size_t N>
std::string_view find(const Entry (&table)[N], int number) {
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [number](const Entry& e) { return e.number == number; });
    return it == std::end(table) ? std::string_view{} : it->text;
}

}  // namespace

std::string_view string_table(Language language, int text_number) {
    return language == Language::korean ? find(korean, text_number) : find(english, text_number);
}

}  // namespace kesta::resources
