// The MP3 services: audio detection, the first frame header, the ID3v1 tag
// and genre names.
#include "audio/audio_header.h"
#include "audio/detection.h"
#include "audio/file_handle.h"
#include "audio/frame_header.h"
#include "audio/genres.h"
#include "audio/id3v1_file.h"
#include "audio/information.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"

#include <array>
#include <span>

namespace errors = kesta::errors;

using namespace kesta::audio;

extern "C" {

// Any nonzero verify counts as true.
KESTA_API int32_t mp3Detect(const char* name, int32_t verify) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return detect_audio(name, verify != 0);
    });
}

KESTA_API int32_t mp3DetectInPtr(const uint8_t* bytes) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // The pointer carries no length, so the caller must provide three readable bytes; the
        // header test needs no fourth. The result is the layer, 1 to 3, and null gives the same 0
        // as bytes that fail the test.
        return bytes == nullptr ? 0 : header_test_layer(std::span(bytes, 3));
    });
}

KESTA_API uint32_t mp3GetHeader(const char* name, uint8_t* buffer) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        if (name == nullptr || buffer == nullptr) return 0;
        // The span only states the size: the caller's buffer must really have room for
        // header_buffer_bytes.
        return read_audio_header(name, std::span<uint8_t, header_buffer_bytes>(buffer, header_buffer_bytes));
    });
}

KESTA_API uint32_t fGetMp3StartPos(const char* name) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        return audio_start_of_file(name);
    });
}

KESTA_API uint32_t fGetMp3StartPosInHandle(FileHandle file) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        // A negative descriptor gives 0 without touching a file. The view does not own the
        // descriptor, so the host's file stays open afterwards.
        const int descriptor = descriptor_of(file);
        return descriptor < 0 ? 0 : audio_start_in_open_file(FileView(descriptor));
    });
}

KESTA_API int32_t mp3GetInformaion(const char* name, Mp3Information* info) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // The pointers are tested before info is dereferenced. A result of 1 means the file
        // opened, not that it held a frame header or a tag.
        return name != nullptr && info != nullptr && read_information(name, *info) ? 1 : 0;
    });
}

KESTA_API int32_t mp3AddIDTAG(const char* name, const Id3TagRecord* tag) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return name != nullptr && tag != nullptr && add_id3v1(name, *tag) ? 1 : 0;
    });
}

KESTA_API int32_t mp3DeleteIDTAG(const char* name) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // A file that had no tag also gives 1, so repeating the call does no harm.
        return name != nullptr && delete_id3v1(name) ? 1 : 0;
    });
}

KESTA_API int32_t mp3IsCopyright(const uint8_t* header) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // Tests bit 3 of the fourth byte, so 0x08 there gives 1. Four bytes must be readable, and
        // the sync bits are not checked.
        return header != nullptr && is_copyright(std::span<const uint8_t, frame_header_bytes>(header, frame_header_bytes)) ? 1 : 0;
    });
}

KESTA_API int32_t mp3IsOriginal(const uint8_t* header) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // Tests bit 2 of the fourth byte, so 0x04 there gives 1; null gives the same 0 as a clear
        // bit.
        return header != nullptr && is_original(std::span<const uint8_t, frame_header_bytes>(header, frame_header_bytes)) ? 1 : 0;
    });
}

KESTA_API const char* mp3GetGenreString(uint32_t genre) {
    return errors::guarded(__func__, errors::Store::none, "", [&]() -> const char* {
        // The name is static text, so the host must not free it.
        return genre_name(genre);
    });
}

}  // extern "C"
