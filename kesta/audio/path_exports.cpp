// The player manager's path calls and its directory-search calls.
#include "audio/directory_search.h"
#include "audio/file_paths.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace errors = kesta::errors;

using namespace kesta::audio;

namespace {

// What the run-time library's splitter keeps of one piece.
constexpr std::size_t piece_limit = 255;
// Callers hand buffers of the Windows path limit.
constexpr std::size_t output_limit = 259;

// Writes the pieces, each cut to the splitter's limit, one after another into
// `out`, never more than the output limit and a NUL; the length written.
int32_t write_pieces(char* out, std::initializer_list<std::string_view> pieces) {
    if (out == nullptr) return 0;
    std::size_t length = 0;
    for (std::string_view piece : pieces) {
        piece = piece.substr(0, std::min({piece.size(), piece_limit, output_limit - length}));
        std::copy(piece.begin(), piece.end(), out + length);
        length += piece.size();
    }
    out[length] = '\0';
    return static_cast<int32_t>(length);
}

PathParts parts_of(const char* path) { return split_path(path == nullptr ? std::string_view() : path); }

}  // namespace

extern "C" {

KESTA_API int32_t fGetFileExtension(const char* path, char* out) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return write_pieces(out, {parts_of(path).extension});
    });
}

KESTA_API int32_t fGetFilePath(const char* path, char* out) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        const PathParts parts = parts_of(path);
        return write_pieces(out, {parts.drive, parts.folder});
    });
}

KESTA_API int32_t fGetRealFileName(const char* path, char* out) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return write_pieces(out, {parts_of(path).base_name});
    });
}

KESTA_API int32_t fGetFileName(const char* path, char* out) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        const PathParts parts = parts_of(path);
        return write_pieces(out, {parts.base_name, parts.extension});
    });
}

// The split pieces already end in their separator and begin with their dot,
// so joining them is plain concatenation.
KESTA_API int32_t fMakeFileNameInPath(char* out, const char* folder_source, const char* name_source) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        const PathParts folder = parts_of(folder_source);
        const PathParts name = parts_of(name_source);
        return write_pieces(out, {folder.drive, folder.folder, name.base_name, name.extension});
    });
}

KESTA_API uint32_t fGetLengthOfFile(const char* name) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        return length_of_first_entry(name);
    });
}

KESTA_API int32_t fFileExists(const char* name) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return find_first_entry(name) ? 1 : 0;
    });
}

}  // extern "C"
