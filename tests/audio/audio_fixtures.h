#pragma once
// Files the audio tests make for themselves: frame headers of any version and
// layer, ID3v2 and 128-byte prefixes, RIFF/WAVE headers, ID3v1 blocks, all in
// a folder of their own that goes away with the test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audio_tests {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of its scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the folder, with `bytes` written to it.
    std::string write(const std::string& name, const Bytes& bytes) const;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

Bytes read_bytes(const std::string& path);

// Bit fields of a frame header, named as in the MPEG audio standard.
struct FrameFields {
    unsigned version_bits = 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    unsigned layer_bits = 1;    // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
    unsigned protection = 1;    // 1: no CRC
    unsigned bit_rate_index = 9;
    unsigned sampling_index = 0;
    unsigned padding = 0;
    unsigned private_bit = 0;
    unsigned mode = 0;  // 3 single channel
    unsigned mode_extension = 0;
    unsigned copyright = 0;
    unsigned original = 0;
    unsigned emphasis = 0;
};

Bytes frame_header(const FrameFields& fields);
// A header followed by `filler` bytes of 0x00, so that no other sync follows.
Bytes frame(const FrameFields& fields, std::size_t filler = 400);
// "ID3", version 3.0, no flags, the size in seven-bit bytes, then `size` zeros.
Bytes id3v2_tag(std::uint32_t size);
// The ID3v2 header alone, with the four size bytes as given.
Bytes id3v2_header(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2, std::uint8_t s3);
// 128 bytes that start with 0x00 and hold no frame sync.
Bytes prefix_block();
// RIFF/WAVE with a 16-byte "fmt " chunk of this format tag and a "data"
// chunk around `data`.
Bytes riff_wave(std::uint16_t format_tag, const Bytes& data);
// A 128-byte ID3v1 block with the fields placed as given, unset bytes 0x00.
struct Id3v1Fields {
    std::string title, artist, album, year, comment;
    std::uint8_t genre = 0;
    std::uint8_t pad = 0;  // fills each field behind its text
};
Bytes id3v1_block(const Id3v1Fields& fields);

Bytes operator+(Bytes a, const Bytes& b);

}  // namespace audio_tests
