// Sample songs made here rather than downloaded: a few seconds of silent
// MPEG-1 layer III frames each, with ID3v1 tags (some titles Korean, stored
// in CP949 as the players expect), and a text file.
#include "commands.h"

#include "kesta/kesta.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

struct Sample {
    const char* file;
    const char* title;   // UTF-8
    const char* artist;  // UTF-8
    int seconds;
};

constexpr Sample samples[] = {
    {"morning light.mp3", "Morning Light", "Kesta Band", 3},
    {"아침 햇살.mp3", "아침 햇살", "케스타 밴드", 4},
    {"evening walk.mp3", "Evening Walk", "The Parallel Ports", 2},
};

// 128 kbit/s at 44.1 kHz: 417 bytes a frame, about 38 frames a second. A
// frame whose side information is all zero decodes as silence.
constexpr unsigned char frame_header[] = {0xFF, 0xFB, 0x90, 0x64};
constexpr std::size_t frame_bytes = 417;
constexpr int frames_per_second = 38;

// The tag's text fields hold CP949; a text that does not convert is kept as given.
void put_cp949(char* field, std::size_t size, const char* utf8) {
    std::memset(field, 0, size);
    iconv_t convert = iconv_open("CP949", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        std::strncpy(field, utf8, size);
        return;
    }
    char* in = const_cast<char*>(utf8);
    std::size_t in_left = std::strlen(utf8);
    char* out = field;
    std::size_t out_left = size;
    if (iconv(convert, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
        std::strncpy(field, utf8, size);
    }
    iconv_close(convert);
}

// The system's reason for the last failure, or `otherwise` when it left none.
std::string reason(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }

// Writes one song whole; a song cut short (a full disk, a file-size limit)
// is removed rather than left as a sample that is not one. Empty, or why not.
std::string write_song(const std::filesystem::path& path, const Sample& sample) {
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    if (!out) return reason(errno, "cannot be opened");
    std::vector<char> frame(frame_bytes, 0);
    std::memcpy(frame.data(), frame_header, sizeof frame_header);
    for (int i = 0; i < sample.seconds * frames_per_second; ++i) out.write(frame.data(), std::streamsize(frame.size()));
    out.close();
    std::string why;
    if (!out) {
        why = reason(errno, "it could not be written whole");
    } else {
        Id3TagRecord tag{};
        std::memcpy(tag.tag_id, "TAG", 3);
        put_cp949(tag.title, sizeof tag.title, sample.title);
        put_cp949(tag.artist, sizeof tag.artist, sample.artist);
        put_cp949(tag.album, sizeof tag.album, "Kesta Samples");
        std::memcpy(tag.year, "2026", 4);
        tag.genre = 12;  // Other
        errno = 0;
        if (mp3AddIDTAG(path.c_str(), &tag) == 1) return {};
        why = reason(errno, "its tag could not be added");
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return why;
}

int make_samples(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "kesta: cannot make the folder %s: %s\n", folder.c_str(), error.message().c_str());
        return exit_failed;
    }
    for (const Sample& sample : samples) {
        const std::filesystem::path path = folder / sample.file;
        if (const std::string problem = write_song(path, sample); !problem.empty()) {
            std::fprintf(stderr, "kesta: cannot write %s: %s\n", path.c_str(), problem.c_str());
            return exit_failed;
        }
        std::printf("%s\n", path.c_str());
    }
    const std::filesystem::path notes = folder / "liner notes.txt";
    errno = 0;
    std::ofstream text(notes);
    text << "Three short silences, tagged for the player's display.\n";
    text.close();
    if (!text) {
        std::fprintf(stderr, "kesta: cannot write %s: %s\n", notes.c_str(),
                     reason(errno, "it could not be written whole").c_str());
        return exit_failed;
    }
    std::printf("%s\n", notes.c_str());
    return exit_ok;
}

}  // namespace

void add_samples(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("samples", "make sample songs (tagged, some titles Korean)");
    auto folder = std::make_shared<std::string>();
    command->add_option("DIR", *folder, "the folder to make them in (made if missing)")->required();
    command->callback([&state, folder] { state.status = make_samples(*folder); });
}
