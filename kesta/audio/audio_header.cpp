#include "audio/audio_header.h"

#include "audio/audio_start.h"
#include "audio/detection.h"

#include <algorithm>
#include <array>

namespace kesta::audio {

namespace {

constexpr std::size_t open_file_head_bytes = 1024;

}  // namespace

std::uint32_t read_audio_header(const char* name, std::span<std::uint8_t, header_buffer_bytes> buffer) {
    const File file = File::open(name, OpenMode::read_shared);
    if (!file.is_open()) return 0;
    const std::size_t read = file.read(buffer);
    const auto start = find_audio_start(buffer.first(read), RiffRule::first_data_chunk);
    if (!start) return 0;
    // A start at or past the end (an ID3v2 size or a data chunk pointing
    // nowhere) is no start; the buffer keeps what was read first.
    std::array<std::uint8_t, audio_lead_bytes> lead{};
    if (file.read_at(start->offset, lead) == 0) return 0;
    std::copy(lead.begin(), lead.end(), buffer.begin());
    return start->offset;
}

std::uint32_t audio_start_of_file(const char* name) {
    const AudioKind kind = detect_audio(name, false);
    if (kind < mpeg_layer_1 || kind > mpeg_layer_3) return 0;
    std::array<std::uint8_t, header_buffer_bytes> buffer{};
    return read_audio_header(name, buffer);
}

std::uint32_t audio_start_in_open_file(FileView file) {
    std::array<std::uint8_t, open_file_head_bytes> head{};
    const std::size_t read = file.read(head);
    const auto start = find_audio_start(std::span(head).first(read), RiffRule::mpeg_or_voice_format);
    const auto size = file.size();
    if (!start || !size || start->offset >= *size) return 0;
    if (start->kind == StartKind::prefix || start->kind == StartKind::frame) {
        std::array<std::uint8_t, audio_lead_bytes> lead{};
        if (!file.seek(start->offset, 0)) return 0;
        file.read(lead);
    }
    return start->offset;
}

}  // namespace kesta::audio
