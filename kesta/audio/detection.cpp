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

// One open and one read of the head serve both tests: the frame header that
// mp3GetHeader would leave at the front of its buffer, then the voice
// recording's format tag in the bytes as first read.
AudioKind kind_by_content(const File& file) {
    // Zeros where nothing was read never pass the header test.
    std::array<std::uint8_t, header_buffer_bytes> head{};
    const AudioHeader header = read_audio_header(file, head);
    const std::span<const std::uint8_t> front = header.start ? std::span<const std::uint8_t>(header.lead) : head;
    if (const int layer = header_test_layer(front)) return static_cast<AudioKind>(layer);
    return is_voice_recording(std::span(head).first(header.head_bytes)) ? voice_recording : not_audio;
}

}  // namespace

AudioKind detect_audio(const char* name, bool verify) {
    if (name == nullptr) return not_audio;
    const std::string letters = extension_letters(name);
    const AudioKind by_name = kind_by_name(letters);
    const bool by_content = letters == "WAV" || (verify && by_name != not_audio);
    if (by_content && !has_wildcards(name)) {
        // The open finds the file: no search first. A file that is missing
        // or cannot be opened is no audio, just as when the search finds it
        // and the read then fails; an empty file (or a folder) reads
        // nothing, which no test passes.
        const File file = File::open_head(name);
        if (!file.is_open()) return not_audio;
        return kind_by_content(file);
    }
    const auto entry = find_first_entry(name);
    if (!entry || entry->size == 0) return not_audio;
    if (!by_content) return by_name;
    // A name with wild cards is found by the search but opened as written.
    const File file = File::open_head(name);
    return file.is_open() ? kind_by_content(file) : not_audio;
}

}  // namespace kesta::audio
