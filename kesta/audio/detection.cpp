#include "audio/detection.h"

#include "audio/audio_header.h"
#include "audio/audio_start.h"
#include "audio/directory_search.h"
#include "audio/file_paths.h"
#include "audio/frame_header.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace kesta::audio {

namespace {

// The extension's letters after the dot, upper case, at most three.
std::string extension_letters(const char* name) {
    const std::string_view extension = split_path(name).extension;
    if (extension.empty()) return {};
    std::string letters(extension.substr(1, 3));
    for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return letters;
}

AudioKind kind_by_name(std::string_view letters) {
    if (!letters.starts_with("MP") || letters.size() < 3) return not_audio;
    switch (letters[2]) {
    case '1': return mpeg_layer_1;
    case '2': return mpeg_layer_2;
    case '3': return mpeg_layer_3;
    default: return not_audio;
    }
}

bool is_voice_recording_file(const char* name) {
    const File file = File::open(name, OpenMode::read_shared);
    if (!file.is_open()) return false;
    std::array<std::uint8_t, header_buffer_bytes> head{};
    return is_voice_recording(std::span(head).first(file.read(head)));
}

AudioKind kind_by_content(const char* name) {
    // Zeros where nothing was read never pass the header test.
    std::array<std::uint8_t, header_buffer_bytes> buffer{};
    read_audio_header(name, buffer);
    if (const int layer = header_test_layer(buffer)) return static_cast<AudioKind>(layer);
    return is_voice_recording_file(name) ? voice_recording : not_audio;
}

}  // namespace

AudioKind detect_audio(const char* name, bool verify) {
    if (name == nullptr) return not_audio;
    const auto entry = find_first_entry(name);
    if (!entry || entry->size == 0) return not_audio;
    const std::string letters = extension_letters(name);
    const AudioKind by_name = kind_by_name(letters);
    if (letters == "WAV" || (verify && by_name != not_audio)) return kind_by_content(name);
    return by_name;
}

}  // namespace kesta::audio
