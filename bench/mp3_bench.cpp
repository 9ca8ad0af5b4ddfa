// Detection, first-frame decoding and the ID3v1 tag over a corpus of a few
// hundred files, by the library (mp3Detect with verification, then
// mp3GetInformaion) and by TagLib (an MPEG::File with its audio properties and
// its ID3v1 tag), one after the other in every iteration, so both see the same
// machine and the same page cache. The iteration time covers both; the figure
// that matters is the counter `speedup`, TagLib's time over the library's (the
// goal is 5 or more, `goal_ratio` 1 or more).

#include "kesta/kesta.h"
#include "mp3_corpus.h"

#include <benchmark/benchmark.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using kesta_bench::CorpusFile;
using kesta_bench::Mp3Corpus;

constexpr std::size_t corpus_files = 300;
constexpr double speed_goal = 5.0;

// What both readers tell of a file.
struct Summary {
    unsigned version_bits = 1;  // the reserved value: nothing read
    unsigned layer = 0;
    unsigned kbps = 0;
    unsigned sample_rate = 0;
    unsigned channels = 0;
    std::string title;
    bool operator==(const Summary&) const = default;
};

unsigned version_bits_of_code(uint32_t code) { return code == 0x0100 ? 3 : code == 0x0200 ? 2 : code == 0x0205 ? 0 : 1; }

Summary with_kesta(const CorpusFile& file) {
    const int32_t kind = mp3Detect(file.path.c_str(), 1);
    Mp3Information info;
    if (mp3GetInformaion(file.path.c_str(), &info) == 0) return {};
    return {version_bits_of_code(info.version), kind == info.layer ? info.layer : 0u, info.bit_rate,
            info.sample_rate, info.channels, info.tag.title};
}

unsigned version_bits_of_taglib(TagLib::MPEG::Header::Version version) {
    switch (version) {
    case TagLib::MPEG::Header::Version1: return 3;
    case TagLib::MPEG::Header::Version2: return 2;
    case TagLib::MPEG::Header::Version2_5: return 0;
    }
    return 1;
}

Summary with_taglib(const CorpusFile& file) {
    TagLib::MPEG::File mpeg(file.path.c_str(), true, TagLib::AudioProperties::Fast);
    const TagLib::MPEG::Properties* properties = mpeg.audioProperties();
    if (!mpeg.isValid() || properties == nullptr) return {};
    const TagLib::ID3v1::Tag* tag = mpeg.ID3v1Tag();
    return {version_bits_of_taglib(properties->version()), static_cast<unsigned>(properties->layer()),
            static_cast<unsigned>(properties->bitrate()), static_cast<unsigned>(properties->sampleRate()),
            static_cast<unsigned>(properties->channels()), tag == nullptr ? std::string() : tag->title().to8Bit()};
}

Summary expected(const CorpusFile& file) {
    return {file.version_bits, file.layer, file.kbps, file.sample_rate, file.channels, file.title};
}

std::string describe(const Summary& s) {
    return "version bits " + std::to_string(s.version_bits) + ", layer " + std::to_string(s.layer) + ", " +
           std::to_string(s.kbps) + " kbit/s, " + std::to_string(s.sample_rate) + " Hz, " +
           std::to_string(s.channels) + " channels, \"" + s.title + "\"";
}

// Empty when the reader tells what the file holds.
std::string misreading(const char* reader, const Summary& read, const CorpusFile& file) {
    if (read == expected(file)) return {};
    return std::string(reader) + " reads " + file.path + " as " + describe(read) + " for " + describe(expected(file));
}

std::uint64_t fold(const Summary& s) { return s.layer + s.kbps + s.sample_rate + s.channels + s.title.size(); }

void detect_decode_and_tag(benchmark::State& state) {
    const Mp3Corpus corpus(corpus_files);
    for (const CorpusFile& file : corpus.files()) {
        for (const std::string& error :
             {misreading("the library", with_kesta(file), file), misreading("TagLib", with_taglib(file), file)}) {
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
    }

    using Nanoseconds = std::chrono::duration<double, std::nano>;
    Nanoseconds kesta_time{0};
    Nanoseconds taglib_time{0};
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const CorpusFile& file : corpus.files()) checksum += fold(with_kesta(file));
        const auto kesta_done = std::chrono::steady_clock::now();
        for (const CorpusFile& file : corpus.files()) checksum -= fold(with_taglib(file));
        const auto taglib_done = std::chrono::steady_clock::now();
        kesta_time += kesta_done - start;
        taglib_time += taglib_done - kesta_done;
    }
    benchmark::DoNotOptimize(checksum);
    if (checksum != 0) {
        state.SkipWithError("the two readers disagreed during the timed runs");
        return;
    }

    const double files = static_cast<double>(state.iterations()) * static_cast<double>(corpus.files().size());
    const double speedup = taglib_time / kesta_time;
    state.counters["files"] = static_cast<double>(corpus.files().size());
    state.counters["kesta_us_per_file"] = kesta_time.count() / 1000.0 / files;
    state.counters["taglib_us_per_file"] = taglib_time.count() / 1000.0 / files;
    state.counters["speedup"] = speedup;
    state.counters["goal_ratio"] = speedup / speed_goal;
}

}  // namespace

BENCHMARK(detect_decode_and_tag)->Unit(benchmark::kMillisecond);
