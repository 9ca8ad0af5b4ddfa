/*
 * Builds a temporary folder of synthetic MPEG audio files and deletes it with the object. The
 * constructor cycles through a fixed table of streams, and for each file joins a four-byte header
 * to zero bytes up to the computed frame length, repeats that frame and appends a tag. The same
 * table row also fills the file's expected values, so the bytes and the expectations must change
 * together.
 */
#include "mp3_corpus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kesta_bench {

namespace {

struct Stream {
    unsigned version_bits;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    unsigned layer;
    // Goes into the header as it stands, while kbps sets the frame length, so the two must name
    // the same rate.
    unsigned rate_index;
    unsigned kbps;
    unsigned sampling_index;
    unsigned sample_rate;
};

// Layers and rates of every version. Layer I runs at rates that divide into
// whole slots: TagLib measures its frames in bytes, not 4-byte slots.
constexpr Stream streams[] = {
    {3, 3, 9, 128, 0, 44100}, {3, 3, 14, 320, 1, 48000}, {3, 2, 10, 192, 0, 44100}, {3, 2, 4, 64, 2, 32000},
    {3, 1, 12, 384, 1, 48000}, {3, 1, 4, 128, 2, 32000}, {2, 3, 8, 64, 0, 22050},  {2, 3, 14, 160, 2, 16000},
    {2, 2, 6, 48, 1, 24000},  {2, 1, 10, 160, 1, 24000},  {0, 3, 4, 32, 2, 8000},   {0, 3, 8, 64, 0, 11025},
};

// Length includes the header. The division drops the remainder because the header leaves the
// padding bit clear: 128 kbps at 44100 Hz in MPEG-1 Layer III gives 144 * 128000 / 44100 = 417.
unsigned frame_bytes(const Stream& s) {
    const unsigned bits_per_second = s.kbps * 1000;
    // Divides before multiplying by 4 to keep whole slots: 384 kbps at 48000 Hz gives 96 slots,
    // 384 bytes.
    if (s.layer == 1) return 12 * bits_per_second / s.sample_rate * 4;
    const unsigned factor = s.layer == 3 && s.version_bits != 3 ? 72 : 144;
    return factor * bits_per_second / s.sample_rate;
}

std::string header(const Stream& s, bool mono) {
    // TagLib takes 0xFF 0xFF for no frame sync, which is what MPEG-1 Layer I
    // without a CRC begins with; those streams carry a CRC (protection bit 0).
    const unsigned no_crc = s.version_bits == 3 && s.layer == 1 ? 0 : 1;
    // The layer is stored inverted, so MPEG-1 Layer III without a CRC gives 0xFB as the second
    // byte.
    return {static_cast<char>(0xFF), static_cast<char>(0xE0 | s.version_bits << 3 | (4 - s.layer) << 1 | no_crc),
            static_cast<char>(s.rate_index << 4 | s.sampling_index << 2), static_cast<char>(mono ? 0xC4 : 0x04)};
}

std::string id3v1(const std::string& title) {
    std::string tag = "TAG";
    for (const std::string& field : {title, std::string("Bench Artist"), std::string("Bench Album")}) {
        // A field must not exceed 30 characters, or the unsigned subtraction wraps.
        tag += field + std::string(30 - field.size(), '\0');
    }
    tag += "2004";
    // 22 characters and 8 zeros fill the 30-byte comment; with the genre byte the tag is exactly
    // 128 bytes.
    tag += "made for the benchmark" + std::string(8, '\0');
    tag += static_cast<char>(13);
    return tag;
}

}  // namespace

Mp3Corpus::Mp3Corpus(std::size_t count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesta-mp3-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    for (std::size_t i = 0; i < count; ++i) {
        const Stream& s = streams[i % std::size(streams)];
        // Channels switch after each full pass of the 12 streams: files 0 to 11 are stereo, 12 to
        // 23 mono.
        const bool mono = i / std::size(streams) % 2 == 1;
        CorpusFile file{.path = folder_ + "/song" + std::to_string(i) + ".mp" + std::to_string(s.layer),
                        .version_bits = s.version_bits, .layer = s.layer, .kbps = s.kbps,
                        .sample_rate = s.sample_rate, .channels = mono ? 1u : 2u,
                        .title = "Song number " + std::to_string(i)};
        std::string bytes;
        const std::string frame = header(s, mono) + std::string(frame_bytes(s) - 4, '\0');
        for (int f = 0; f < 40; ++f) bytes += frame;
        bytes += id3v1(file.title);
        // The temporary stream closes at the end of this statement, which flushes the file.
        std::ofstream(file.path, std::ios::binary) << bytes;
        files_.push_back(file);
    }
}

Mp3Corpus::~Mp3Corpus() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace kesta_bench
