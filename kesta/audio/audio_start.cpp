#include "audio/audio_start.h"

#include "audio/frame_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kesta::audio {

namespace {

constexpr std::size_t prefix_bytes = 128;
constexpr std::size_t id3v2_header_bytes = 10;
constexpr std::uint16_t mpeg_format_tag = 0x0055;
constexpr std::uint16_t voice_format_tag = 0x0350;
// The format tag follows the chunk name "fmt " by its 4-byte length.
constexpr std::size_t format_tag_distance = 8;
// The data follow the chunk name "data" and its 4-byte length.
constexpr std::size_t data_chunk_header_bytes = 8;

bool holds_at(std::span<const std::uint8_t> head, std::size_t position, std::string_view text) {
    return position + text.size() <= head.size() &&
           std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(position),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The first position from `first` to `last` at which `text` lies whole
// within the bytes read.
std::optional<std::size_t> find_text(std::span<const std::uint8_t> head, std::string_view text, std::size_t first,
                                     std::size_t last) {
    for (std::size_t position = first; position <= last && position + text.size() <= head.size(); ++position) {
        if (holds_at(head, position, text)) return position;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> format_tag_after(std::span<const std::uint8_t> head, std::size_t fmt_position) {
    const std::size_t at = fmt_position + format_tag_distance;
    if (at + 2 > head.size()) return std::nullopt;
    return static_cast<std::uint16_t>(head[at] | head[at + 1] << 8);
}

// ID3v2 keeps its size in seven bits of each of four bytes, high byte first.
std::uint32_t id3v2_end(std::span<const std::uint8_t> head) {
    std::uint32_t size = 0;
    for (std::size_t i = 6; i < id3v2_header_bytes; ++i) size = size << 7 | (head[i] & 0x7Fu);
    return static_cast<std::uint32_t>(id3v2_header_bytes) + size;
}

std::optional<std::size_t> riff_data_start(std::span<const std::uint8_t> head, RiffRule rule) {
    std::optional<std::size_t> data;
    if (rule == RiffRule::first_data_chunk) {
        data = find_text(head, "data", 4, 999);
    } else {
        const auto fmt = find_text(head, "fmt", 0, 199);
        const auto tag = fmt ? format_tag_after(head, *fmt) : std::nullopt;
        if (tag == mpeg_format_tag || tag == voice_format_tag) data = find_text(head, "data", 0, 199);
    }
    if (!data) return std::nullopt;
    return *data + data_chunk_header_bytes;
}

}  // namespace

std::optional<AudioStart> find_audio_start(std::span<const std::uint8_t> head, RiffRule rule) {
    if (head.size() > prefix_bytes && head[0] == 0 && head[prefix_bytes] == 0xFF) {
        return AudioStart{prefix_bytes, StartKind::prefix};
    }
    if (holds_at(head, 0, "ID3")) {
        // A file that ends before the tag's size bytes has no known start.
        if (head.size() < id3v2_header_bytes) return std::nullopt;
        return AudioStart{id3v2_end(head), StartKind::id3v2};
    }
    if (holds_at(head, 0, "RIFF")) {
        const auto start = riff_data_start(head, rule);
        if (!start) return std::nullopt;
        return AudioStart{static_cast<std::uint32_t>(*start), StartKind::riff};
    }
    // Every frame begins with 0xFF: memchr leaps to the candidates.
    constexpr std::size_t tested_bytes = 3;
    std::size_t position = 0;
    while (position + tested_bytes <= head.size()) {
        const void* sync = std::memchr(head.data() + position, 0xFF, head.size() - position - (tested_bytes - 1));
        if (sync == nullptr) break;
        position = static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - head.data());
        if (starts_layer3_frame(head.subspan(position))) {
            return AudioStart{static_cast<std::uint32_t>(position), StartKind::frame};
        }
        ++position;
    }
    return std::nullopt;
}

bool is_voice_recording(std::span<const std::uint8_t> head) {
    if (!holds_at(head, 0, "RIFF")) return false;
    std::optional<std::size_t> fmt = find_text(head, "fmt", 4, 999);
    while (fmt && format_tag_after(head, *fmt) != voice_format_tag) fmt = find_text(head, "fmt", *fmt + 1, 999);
    return fmt.has_value();
}

}  // namespace kesta::audio
