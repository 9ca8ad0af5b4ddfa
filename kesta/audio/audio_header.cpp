#include "audio/audio_header.h"

#include "audio/audio_start.h"
#include "audio/detection.h"

#include <algorithm>
#include <array>

namespace kesta::audio {

namespace {

constexpr std::size_t open_file_head_bytes = 1024;

}  // namespace

AudioHeader read_audio_header(const File& file, std::span<std::uint8_t, header_buffer_bytes> head) {
    AudioHeader header;
    header.head_bytes = file.read_within_size(0, head);
    const auto start = find_audio_start(head.first(header.head_bytes), RiffRule::first_data_chunk);
    if (!start) return header;
    // A head shorter than asked for is the whole file: a start at or past its
    // end (an ID3v2 size or a data chunk pointing nowhere) is no start, and
    // the lead is what the head holds from the start, zeros after it.
    const bool whole_file = header.head_bytes < head.size();
    if (whole_file || start->offset + audio_lead_bytes <= header.head_bytes) {
        if (start->offset >= header.head_bytes) return header;
        const std::size_t lead_bytes = std::min(audio_lead_bytes, header.head_bytes - start->offset);
        std::copy_n(head.begin() + start->offset, lead_bytes, header.lead.begin());
    } else if (file.read_at(start->offset, header.lead) == 0) {
        // Nothing at the start: the file ends before it.
        return header;
    }
    header.start = start->offset;
    return header;
}

std::uint32_t read_audio_header(const char* name, std::span<std::uint8_t, header_buffer_bytes> buffer) {
    const File file = File::open_head(name);
    if (!file.is_open()) return 0;
    const AudioHeader header = read_audio_header(file, buffer);
    if (!header.start) return 0;
    std::copy(header.lead.begin(), header.lead.end(), buffer.begin());
    return *header.start;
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
