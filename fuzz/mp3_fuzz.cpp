// Random files before the MP3 services: detection by name and by content, the
// audio start by name and through an open file, the first frame header, the
// ID3v1 tag read, added and removed again, and the path helpers on the same
// bytes. The first byte picks the file's extension, the rest is the file and
// the tag record. Whatever a file holds, every call must end without touching
// memory it does not own; buffers are allocated to their exact size so that
// AddressSanitizer sees any read past them.
#include "audio/directory_search.h"
#include "kesta/kesta.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const extensions[] = {".mp3", ".wav", ".mp2", ".mp1", ".bin", ".MP3", ".Wave"};

// A folder of the run's own, removed when the fuzzer exits.
struct WorkFolder {
    WorkFolder() : path((std::filesystem::temp_directory_path() / "kesta-mp3-fuzz-XXXXXX").string()) {
        if (::mkdtemp(path.data()) == nullptr) std::abort();
    }
    ~WorkFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

const std::string& work_folder() {
    static const WorkFolder folder;
    return folder.path;
}

std::string write_input(const std::uint8_t* data, std::size_t size, const char* extension) {
    const std::string name = work_folder() + "/input" + extension;
    FileHandle file = fCreate(name.c_str());
    if (file == INVALID_FILE_HANDLE) std::abort();
    fWrite(file, data, static_cast<uint32_t>(size));
    fCloseHandle(file);
    return name;
}

void read_services(const std::string& name) {
    mp3Detect(name.c_str(), 0);
    mp3Detect(name.c_str(), 1);
    std::vector<uint8_t> buffer(4096);
    if (mp3GetHeader(name.c_str(), buffer.data()) != 0) {
        const std::vector<uint8_t> header(buffer.begin(), buffer.begin() + 4);
        mp3DetectInPtr(header.data());
        mp3IsCopyright(header.data());
        mp3IsOriginal(header.data());
    }
    fGetMp3StartPos(name.c_str());
    FileHandle file = fROpen(name.c_str());
    fGetMp3StartPosInHandle(file);
    fCloseHandle(file);
    Mp3Information info;
    mp3GetInformaion(name.c_str(), &info);
    mp3GetGenreString(info.tag.genre);
}

void path_helpers(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    std::vector<char> out(260);
    fGetFileExtension(path.c_str(), out.data());
    fGetFilePath(path.c_str(), out.data());
    fGetRealFileName(path.c_str(), out.data());
    fGetFileName(path.c_str(), out.data());
    fMakeFileNameInPath(out.data(), path.c_str(), path.c_str() + path.size() / 2);
    const std::size_t half = path.size() / 2;
    kesta::audio::wildcard_match(std::string_view(path).substr(0, half), std::string_view(path).substr(half));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* extension = extensions[data[0] % std::size(extensions)];
    ++data;
    --size;

    if (size >= 3) {
        const std::vector<uint8_t> three(data, data + 3);
        mp3DetectInPtr(three.data());
    }
    const std::string name = write_input(data, size, extension);
    read_services(name);

    // The file's own first bytes as a tag record: text fields without a NUL
    // must not run past their place.
    Id3TagRecord tag;
    std::memset(&tag, 0, sizeof tag);
    std::memcpy(&tag, data, std::min(size, sizeof tag));
    mp3AddIDTAG(name.c_str(), &tag);
    read_services(name);
    mp3DeleteIDTAG(name.c_str());

    path_helpers(data, size);
    return 0;
}
