/*
 * Gathers the information record from both ends of one open file, so that header, size and tag
 * come from the same descriptor.
 */
#include "audio/information.h"

#include "audio/frame_header.h"
#include "audio/id3v1_file.h"
#include "audio/pc_file.h"

#include <array>

namespace kesta::audio {

namespace {

void clear_header_fields(Mp3Information& info) {
    info.version = 0;
    info.bit_rate = 0;
    info.sample_rate = 0;
    info.layer = 0;
    info.channels = 0;
    info.copyright = 0;
    info.original = 0;
    info.emphasis = 0;
    info.private_bit = 0;
    info.protection_bit = 0;
}

}  // namespace

bool read_information(const char* name, Mp3Information& info) {
    const File file = File::open(name, OpenMode::read_shared);
    if (!file.is_open()) return false;
    const std::uint64_t size = file.size_at_open();
    // Keeps the low 32 bits only; the tag below is located with the full 64-bit size.
    info.file_size = static_cast<uint32_t>(size);
    std::array<std::uint8_t, frame_header_bytes> header{};
    // A short read, as from an empty file, must not reach the decoder with partly filled bytes.
    if (file.read_within_size(0, header) == header.size()) {
        decode_frame_header(header, info);
    } else {
        clear_header_fields(info);
    }
    info.tag = read_id3v1(file, size);
    return true;
}

}  // namespace kesta::audio
