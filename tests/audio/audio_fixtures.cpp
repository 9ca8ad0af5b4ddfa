/*
 * Builds the bytes of small audio files in memory and puts them on disk for a test. The builders
 * return byte vectors and operator+ joins them front to back, so a test spells a file as a sum,
 * such as a tag, a frame and some filler. TempFolder turns that sum into a real path, which lasts
 * until the object leaves its scope.
 */
#include "audio_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace audio_tests {

TempFolder::TempFolder() {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and path_ can
    // be taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "kesta-audio-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error_code a failed removal is not thrown; an exception leaving a destructor would
    // end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, const Bytes& bytes) const {
    const std::string file = *this / name;
    // Writing to a name again replaces its old content, so a loop can reuse one name for case
    // after case.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
    return file;
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes frame_header(const FrameFields& f) {
    // Values are shifted but not masked, so each must fit its field. The defaults give 0xFF 0xFB
    // 0x90 0x00.
    return {0xFF, static_cast<std::uint8_t>(0xE0 | f.version_bits << 3 | f.layer_bits << 1 | f.protection),
            static_cast<std::uint8_t>(f.bit_rate_index << 4 | f.sampling_index << 2 | f.padding << 1 | f.private_bit),
            static_cast<std::uint8_t>(f.mode << 6 | f.mode_extension << 4 | f.copyright << 3 | f.original << 2 |
                                      f.emphasis)};
}

Bytes frame(const FrameFields& fields, std::size_t filler) { return frame_header(fields) + Bytes(filler, 0x00); }

Bytes id3v2_header(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
    return {'I', 'D', '3', 3, 0, 0, s0, s1, s2, s3};
}

Bytes id3v2_tag(std::uint32_t size) {
    // Each size byte carries seven bits, highest first: 300 becomes 0, 0, 2, 44, as 2 * 128 + 44 =
    // 300.
    const auto seven = [&](int shift) { return static_cast<std::uint8_t>(size >> shift & 0x7F); };
    return id3v2_header(seven(21), seven(14), seven(7), seven(0)) + Bytes(size, 0x00);
}

Bytes prefix_block() {
    Bytes block(128, 0x00);
    std::copy_n("KESTA PREFIX", 12, block.begin() + 4);
    return block;
}

namespace {

void put_le(Bytes& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_text(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

}  // namespace

Bytes riff_wave(std::uint16_t format_tag, const Bytes& data) {
    Bytes wave;
    put_text(wave, "RIFF");
    // Counts what follows the 8-byte RIFF header: "WAVE", the format chunk with its header, and
    // the data chunk's header and content. The data itself therefore begins at 12 + 24 + 8 = 44.
    put_le(wave, static_cast<std::uint32_t>(4 + 24 + 8 + data.size()), 4);
    put_text(wave, "WAVEfmt ");
    put_le(wave, 16, 4);
    put_le(wave, format_tag, 2);
    put_le(wave, 1, 2);      // channels
    put_le(wave, 8000, 4);   // samples per second
    put_le(wave, 16000, 4);  // bytes per second
    put_le(wave, 2, 2);      // block align
    put_le(wave, 16, 2);     // bits per sample
    put_text(wave, "data");
    put_le(wave, static_cast<std::uint32_t>(data.size()), 4);
    return wave + data;
}

Bytes id3v1_block(const Id3v1Fields& f) {
    Bytes block(128, 0x00);
    std::copy_n("TAG", 3, block.begin());
    const auto place = [&](const std::string& text, std::size_t offset, std::size_t length) {
        // The whole field is padded before the text goes over it; a text longer than the field is
        // cut, so it cannot run into the next one.
        std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(offset), length, f.pad);
        std::copy_n(text.begin(), std::min(text.size(), length), block.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    place(f.title, 3, 30);
    place(f.artist, 33, 30);
    place(f.album, 63, 30);
    place(f.year, 93, 4);
    place(f.comment, 97, 30);
    block[127] = f.genre;
    return block;
}

// The left side is taken by value, so adding a vector to itself never inserts from the vector
// being grown.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace audio_tests
