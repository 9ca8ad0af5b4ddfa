#pragma once
// A corpus of small MPEG audio files for the benchmark: every version and
// layer at several rates, mono and stereo, each beginning with its first
// frame (the information record is read from the file's first bytes) and
// ending in an ID3v1 tag. Frames have their true lengths, so a reader that
// checks the next frame's sync accepts them.

#include <cstdint>
#include <string>
#include <vector>

namespace kesta_bench {

struct CorpusFile {
    std::string path;
    // What the first frame says and the tag holds, for checking the readers.
    unsigned version_bits, layer, kbps, sample_rate, channels;
    std::string title;
};

class Mp3Corpus {
public:
    explicit Mp3Corpus(std::size_t files);
    ~Mp3Corpus();
    Mp3Corpus(const Mp3Corpus&) = delete;
    Mp3Corpus& operator=(const Mp3Corpus&) = delete;

    const std::vector<CorpusFile>& files() const { return files_; }

private:
    std::string folder_;
    std::vector<CorpusFile> files_;
};

}  // namespace kesta_bench
