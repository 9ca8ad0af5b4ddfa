// The library against tools written by others: real MPEG audio from ffmpeg's
// encoders, described by ffprobe and by mutagen, and ID3v1 tags written and
// read by mutagen.
#include "audio_fixtures.h"
#include "kesta/kesta.h"
#include "program_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace audio_tests {
namespace {

// Debian's interpreter, where python3-mutagen installs.
constexpr const char* python = "/usr/bin/python3";

// The status is the one pclose returns, so 0 means a normal exit with code 0, and -1 stays when
// the command could not be started. Lines are kept without their newline.
struct Command {
    int status;
    std::vector<std::string> lines;
};

Command run(const std::string& command) {
    Command result{-1, {}};
    // Error output joins the normal output, so a failed tool's message can be shown by the test.
    // It also means that a stray warning counts as a line where a test expects a fixed number of
    // them.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::string output;
    std::array<char, 4096> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
    // The pipe has been read to its end by now. Closing it earlier could cut off a tool that is
    // still writing and spoil its exit status.
    result.status = ::pclose(pipe);
    std::istringstream lines(output);
    // Blank lines are kept, so the position of a line still tells which value it holds.
    for (std::string line; std::getline(lines, line);) result.lines.push_back(line);
    return result;
}

// Single quotes keep the shell from interpreting blanks or special characters. The text itself
// must not contain a single quote, as that would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The arguments go to the shell as they are, so callers quote paths themselves.
std::string mutagen(const std::string& arguments) {
    return std::string(python) + " " + quoted(MUTAGEN_TOOL) + " " + arguments;
}

// Tag texts may hold bytes such as 0xE9 that are not valid UTF-8, so they travel on the command
// line as hex digits; that byte becomes "e9".
std::string hex(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a negative char would give a negative index after the
    // shift.
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    // An empty text becomes a pair of quotes, which the shell passes on as an empty argument.
    // Without it the arguments behind would move up one place.
    return out.empty() ? "''" : out;
}

// Reverses hex for what the tool prints: "e9" is parsed as 233 and stored as one byte. An empty
// line gives an empty text, and a single digit left at the end is ignored.
std::string unhex(const std::string& digits) {
    std::string text;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        text += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return text;
}

// One run of ffmpeg: the settings asked of the encoder, which the tests later compare with what
// the library reads from the file.
struct Encoding {
    const char* encoder;
    const char* format;  // the muxer, also the file's extension
    int sample_rate;
    int channels;
    int kbps;
};

// Every encoder of MPEG audio that Debian's ffmpeg has (none writes Layer I),
// over the three versions' sampling rates, mono and stereo.
const Encoding encodings[] = {
    {"libmp3lame", "mp3", 44100, 2, 128}, {"libmp3lame", "mp3", 48000, 1, 64},  {"libmp3lame", "mp3", 32000, 2, 320},
    {"libmp3lame", "mp3", 22050, 1, 32},  {"libmp3lame", "mp3", 24000, 2, 160}, {"libmp3lame", "mp3", 16000, 1, 8},
    {"libmp3lame", "mp3", 11025, 2, 64},  {"libmp3lame", "mp3", 12000, 1, 16},  {"libmp3lame", "mp3", 8000, 1, 8},
    {"libshine", "mp3", 44100, 2, 192},   {"libshine", "mp3", 48000, 1, 64},
    {"mp2", "mp2", 44100, 2, 192},        {"mp2", "mp2", 48000, 1, 64},        {"mp2", "mp2", 32000, 2, 384},
    {"mp2", "mp2", 22050, 1, 32},         {"mp2", "mp2", 24000, 2, 160},       {"mp2", "mp2", 16000, 1, 8},
    {"libtwolame", "mp2", 48000, 2, 256}, {"libtwolame", "mp2", 16000, 2, 64},
};

// All files share one folder, so the name carries every setting: the first encoding gives
// libmp3lame-44100-2ch-128.mp3. The suffix goes before the extension, because the extension
// affects detection.
std::string file_name(const Encoding& e, const char* suffix = "") {
    return std::string(e.encoder) + "-" + std::to_string(e.sample_rate) + "-" + std::to_string(e.channels) + "ch-" +
           std::to_string(e.kbps) + suffix + "." + e.format;
}

// Without `id3v2`, the MP3 muxer writes neither an ID3v2 tag nor a Xing
// frame, so the file begins with its first audio frame.
void encode(const Encoding& e, const std::string& path, bool id3v2) {
    std::ostringstream command;
    // The source is a one-second tone made at the target sampling rate, so no resampling is
    // needed. With -nostdin ffmpeg leaves the test's own input alone, and -y lets it replace a
    // file without asking.
    command << "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=" << e.sample_rate
            << ":duration=1 -ac " << e.channels << " -c:a " << e.encoder << " -b:a " << e.kbps << "k";
    if (std::string(e.format) == "mp3") command << (id3v2 ? " -metadata title=Sine" : " -id3v2_version 0 -write_xing 0");
    command << " -f " << e.format << " " << quoted(path);
    const Command result = run(command.str());
    // ASSERT_EQ leaves just this function, so after a failure the loop in SetUpTestSuite still
    // goes on to the next encoding.
    ASSERT_EQ(result.status, 0) << command.str() << "\n" << (result.lines.empty() ? "" : result.lines[0]);
}

// Encodes all files once for the whole suite, since starting ffmpeg for each test would be slow.
// The encoded files are shared, so a test that changes tags works on a copy.
class Oracle : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        for (const Encoding& e : encodings) encode(e, *folder_ / file_name(e), false);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path(const Encoding& e) { return *folder_ / file_name(e); }
    // A pointer lets the folder be made when the suite starts and removed when it ends. It is null
    // outside that time, so path may be called only from the suite's tests and set-up.
    static TempFolder* folder_;
};

TempFolder* Oracle::folder_ = nullptr;

// Zeros are enough as a start here, because the values come from the other tools and none of the
// expected rates, layers or versions is 0.
Mp3Information information(const std::string& path) {
    Mp3Information info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(mp3GetInformaion(path.c_str(), &info), 1) << path;
    return info;
}

TEST_F(Oracle, InformationAgreesWithFfprobe) {
    const std::map<std::string, uint16_t> layer_of_codec = {{"mp1", 1}, {"mp2", 2}, {"mp3", 3}};
    for (const Encoding& e : encodings) {
        const Command probe = run("ffprobe -v error -select_streams a:0 -show_entries "
                                  "stream=codec_name,sample_rate,channels,bit_rate -of default=noprint_wrappers=1 " +
                                  quoted(path(e)));
        ASSERT_EQ(probe.status, 0) << path(e);
        std::map<std::string, std::string> stream;
        for (const std::string& line : probe.lines) {
            const std::size_t equals = line.find('=');
            // Each useful line has the form key=value, so "sample_rate=44100" is stored as 44100
            // under sample_rate. Lines without an equals sign are skipped.
            if (equals != std::string::npos) stream[line.substr(0, equals)] = line.substr(equals + 1);
        }
        const Mp3Information info = information(path(e));
        SCOPED_TRACE(file_name(e));
        // A key that ffprobe didn't print reads as an empty string, which stops the test here
        // before at() could throw.
        ASSERT_TRUE(layer_of_codec.contains(stream["codec_name"])) << stream["codec_name"];
        EXPECT_EQ(info.layer, layer_of_codec.at(stream["codec_name"]));
        EXPECT_EQ(info.sample_rate, std::stoi(stream["sample_rate"]));
        EXPECT_EQ(info.channels, std::stoi(stream["channels"]));
        // ffprobe counts in bit/s and the library in kbit/s, so 128 has to match 128000.
        EXPECT_EQ(info.bit_rate * 1000, std::stoi(stream["bit_rate"]));
        EXPECT_EQ(info.bit_rate, e.kbps) << "the rate asked of the encoder";
    }
}

TEST_F(Oracle, InformationAgreesWithMutagen) {
    std::string paths;
    for (const Encoding& e : encodings) paths += " " + quoted(path(e));
    // One start of Python describes all files, with one line for each in the order of the paths.
    // The count is checked next because the lines are then matched to the encodings by index.
    const Command described = run(mutagen("info" + paths));
    ASSERT_EQ(described.status, 0) << (described.lines.empty() ? "" : described.lines.back());
    ASSERT_EQ(described.lines.size(), std::size(encodings));
    const std::map<std::string, uint32_t> version_code = {{"1", 0x0100}, {"2", 0x0200}, {"2.5", 0x0205}};
    for (std::size_t i = 0; i < std::size(encodings); ++i) {
        std::istringstream fields(described.lines[i]);
        std::string version;
        int layer, kbps, sample_rate, channels, mode, is_protected;
        fields >> version >> layer >> kbps >> sample_rate >> channels >> mode >> is_protected;
        const Mp3Information info = information(path(encodings[i]));
        SCOPED_TRACE(file_name(encodings[i]) + ": " + described.lines[i]);
        ASSERT_TRUE(version_code.contains(version));
        EXPECT_EQ(info.version, version_code.at(version));
        EXPECT_EQ(info.layer, layer);
        EXPECT_EQ(info.bit_rate, kbps);
        EXPECT_EQ(info.sample_rate, sample_rate);
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.channels, mode == 3 ? 1 : 2);
        // The header bit is inverted: 0 means that the frame is protected by a checksum.
        EXPECT_EQ(info.protection_bit, is_protected ? 0u : 1u);
    }
}

TEST_F(Oracle, LayerIIIDetectionAndStartBehindFfmpegsId3v2Tag) {
    for (const Encoding& e : encodings) {
        if (std::string(e.format) != "mp3") continue;
        const std::string tagged = *folder_ / file_name(e, "-id3v2");
        // This second file of the same encoding gets a title, so that ffmpeg puts an ID3v2 tag
        // before the audio.
        encode(e, tagged, true);
        const Command size = run(mutagen("id3v2-size " + quoted(tagged)));
        ASSERT_EQ(size.status, 0);
        ASSERT_EQ(size.lines.size(), 1u);
        SCOPED_TRACE(tagged);
        // An ID3v2 header alone takes 10 bytes, so a larger size proves that the tag has content
        // to skip.
        EXPECT_GT(std::stoul(size.lines[0]), 10u);
        EXPECT_EQ(fGetMp3StartPos(tagged.c_str()), std::stoul(size.lines[0]));
        std::array<uint8_t, 4096> buffer{};
        EXPECT_EQ(mp3GetHeader(tagged.c_str(), buffer.data()), std::stoul(size.lines[0]));
        // The buffer must begin with the frame header and not with the tag, or no layer would be
        // found in it.
        EXPECT_EQ(mp3DetectInPtr(buffer.data()), 3);
        EXPECT_EQ(mp3Detect(tagged.c_str(), 1), 3);
        EXPECT_EQ(mp3Detect(path(e).c_str(), 1), 3);
        EXPECT_EQ(fGetMp3StartPos(path(e).c_str()), 0u) << "the untagged file begins with its audio";
    }
}

struct TagCase {
    std::string title, artist, album, year, comment;
    uint8_t genre;
};

// The long texts are the longest that survive both ways: 29 characters for title, artist and
// album, and 28 for the comment, as ID3v1.1 uses the last two comment bytes for a zero and the
// track number. The accented letters are single Latin-1 bytes, and the blank behind each hex
// escape also ends it.
const TagCase tag_cases[] = {
    {"Sine", "Kesta", "Tests", "2004", "made here", 12},
    {std::string(29, 'T'), std::string(29, 'A'), std::string(29, 'B'), "1999", std::string(28, 'C'), 79},
    {"Caf\xe9 \xc0 la carte", "", "", "", "", 0},
    {"", "Only Artist", "", "2020", "", 255},
    {"Psy", "", "Trance", "", "genre 67", 67},
};

TEST_F(Oracle, TagsWrittenHereReadInMutagen) {
    const Encoding& e = encodings[0];
    for (const TagCase& c : tag_cases) {
        const std::string name = *folder_ / "ours.mp3";
        // A fresh copy for each case starts without a tag, so no text of the case before can be
        // left in it, and the shared encoding stays as it was.
        std::filesystem::copy_file(path(e), name, std::filesystem::copy_options::overwrite_existing);
        Id3TagRecord tag{};
        std::strcpy(tag.title, c.title.c_str());
        std::strcpy(tag.artist, c.artist.c_str());
        std::strcpy(tag.album, c.album.c_str());
        std::strcpy(tag.year, c.year.c_str());
        std::strcpy(tag.comment, c.comment.c_str());
        tag.genre = c.genre;
        ASSERT_EQ(mp3AddIDTAG(name.c_str(), &tag), 1);

        const Command read = run(mutagen("read-v1 " + quoted(name)));
        ASSERT_EQ(read.status, 0);
        // Five texts in hex and the genre as a decimal number.
        ASSERT_EQ(read.lines.size(), 6u);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(unhex(read.lines[0]), c.title);
        EXPECT_EQ(unhex(read.lines[1]), c.artist);
        EXPECT_EQ(unhex(read.lines[2]), c.album);
        EXPECT_EQ(unhex(read.lines[3]), c.year);
        EXPECT_EQ(unhex(read.lines[4]), c.comment);
        EXPECT_EQ(read.lines[5], std::to_string(c.genre));
    }
}

TEST_F(Oracle, TagsWrittenByMutagenReadHere) {
    // Index 3 is the 22050 Hz mono file, so this direction runs on MPEG-2 audio while the test
    // above uses MPEG-1.
    const Encoding& e = encodings[3];
    for (const TagCase& c : tag_cases) {
        const std::string name = *folder_ / "theirs.mp3";
        std::filesystem::copy_file(path(e), name, std::filesystem::copy_options::overwrite_existing);
        const Command write = run(mutagen("write-v1 " + quoted(name) + " " + hex(c.title) + " " + hex(c.artist) + " " +
                                          hex(c.album) + " " + hex(c.year) + " " + hex(c.comment) + " " +
                                          std::to_string(c.genre)));
        ASSERT_EQ(write.status, 0) << (write.lines.empty() ? "" : write.lines.back());
        const Mp3Information info = information(name);
        SCOPED_TRACE(c.title);
        EXPECT_STREQ(info.tag.tag_id, "TAG");
        EXPECT_EQ(std::string(info.tag.title), c.title);
        EXPECT_EQ(std::string(info.tag.artist), c.artist);
        EXPECT_EQ(std::string(info.tag.album), c.album);
        EXPECT_EQ(std::string(info.tag.year), c.year);
        EXPECT_EQ(std::string(info.tag.comment), c.comment);
        EXPECT_EQ(info.tag.genre, c.genre);
    }
}

TEST_F(Oracle, ThirtyCharacterFieldsOfMutagenKeep29Here) {
    const std::string name = *folder_ / "long.mp3";
    std::filesystem::copy_file(path(encodings[0]), name, std::filesystem::copy_options::overwrite_existing);
    const std::string thirty(30, 'L');
    // Album, year and comment are passed as empty arguments so that 255 lands in the place of the
    // genre.
    ASSERT_EQ(run(mutagen("write-v1 " + quoted(name) + " " + hex(thirty) + " " + hex(thirty) + " '' '' '' 255")).status,
              0);
    const Mp3Information info = information(name);
    EXPECT_EQ(std::string(info.tag.title), thirty.substr(0, 29));
    EXPECT_EQ(std::string(info.tag.artist), thirty.substr(0, 29));
}

// mutagen modernises three spellings of the list; the players keep the
// original ones, and a blank behind two names.
TEST(GenreOracle, NamesAgreeWithMutagensList) {
    const Command list = run(mutagen("genres"));
    ASSERT_EQ(list.status, 0);
    ASSERT_EQ(list.lines.size(), 80u);
    // Only these three numbers may differ from the library's text; a difference at any other
    // number fails.
    const std::map<uint32_t, std::string> respelled = {{40, "Alt. Rock"}, {59, "Gangsta Rap"}, {67, "Psychedelic"}};
    for (uint32_t genre = 0; genre < 80; ++genre) {
        std::string ours = mp3GetGenreString(genre);
        // These two names end in a blank that mutagen's list lacks, so "Alternative " is cut to
        // "Alternative" before the comparison.
        if (genre == 20 || genre == 79) {
            ASSERT_EQ(ours.back(), ' ') << genre;
            ours.pop_back();
        }
        const auto modern = respelled.find(genre);
        EXPECT_EQ(modern == respelled.end() ? ours : modern->second, list.lines[genre]) << genre;
        if (modern != respelled.end()) {
            // A name in the table must really differ, so an entry that is no longer needed fails
            // instead of hiding a changed spelling.
            EXPECT_NE(ours, list.lines[genre]) << genre;
        }
    }
}

}  // namespace
}  // namespace audio_tests
