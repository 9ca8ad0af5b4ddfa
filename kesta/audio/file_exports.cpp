// The player manager's file calls on POSIX descriptors.
#include "audio/file_handle.h"
#include "audio/pc_file.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"

#include <span>
#include <unistd.h>

namespace errors = kesta::errors;

using namespace kesta::audio;

namespace {

// The handle outlives the temporary File, so the descriptor is released from it and the caller
// ends it with fCloseHandle. A failed open, seen as a negative descriptor, becomes
// INVALID_FILE_HANDLE.
FileHandle open_handle(const char* name, OpenMode mode) {
    if (name == nullptr) return INVALID_FILE_HANDLE;
    return handle_of(File::open(name, mode).release());
}

}  // namespace

extern "C" {

KESTA_API FileHandle fROpen(const char* name) {
    return errors::guarded(__func__, errors::Store::none, INVALID_FILE_HANDLE, [&]() -> FileHandle {
        // Here a null name gives the null handle, not the invalid one that open_handle would
        // answer, so this test must come first. The other calls refuse both handles, since
        // descriptor_of turns each into -1.
        if (name == nullptr) return nullptr;
        return open_handle(name, OpenMode::read_shared);
    });
}

KESTA_API FileHandle fWOpen(const char* name) {
    return errors::guarded(__func__, errors::Store::none, INVALID_FILE_HANDLE, [&]() -> FileHandle {
        // The same mode as in fCreate; a null name gives INVALID_FILE_HANDLE.
        return open_handle(name, OpenMode::create_exclusive);
    });
}

KESTA_API FileHandle fCreate(const char* name) {
    return errors::guarded(__func__, errors::Store::none, INVALID_FILE_HANDLE, [&]() -> FileHandle {
        return open_handle(name, OpenMode::create_exclusive);
    });
}

KESTA_API uint32_t fRead(FileHandle file, void* buffer, uint32_t count) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        const int descriptor = descriptor_of(file);
        // A result of 0 does not tell a bad handle or a null buffer from a read that brought no
        // bytes.
        if (descriptor < 0 || buffer == nullptr) return 0;
        const std::span bytes(static_cast<std::uint8_t*>(buffer), count);
        return static_cast<uint32_t>(FileView(descriptor).read(bytes));
    });
}

KESTA_API uint32_t fWrite(FileHandle file, const void* buffer, uint32_t count) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> uint32_t {
        const int descriptor = descriptor_of(file);
        if (descriptor < 0 || buffer == nullptr) return 0;
        const std::span bytes(static_cast<const std::uint8_t*>(buffer), count);
        return static_cast<uint32_t>(FileView(descriptor).write(bytes));
    });
}

KESTA_API uint32_t fSetFilePointer(FileHandle file, int32_t distance, uint32_t origin) {
    return errors::guarded(__func__, errors::Store::none, INVALID_FILE_POSITION, [&]() -> uint32_t {
        const int descriptor = descriptor_of(file);
        // Origins 0, 1 and 2 go on to seek unchanged; a greater one is refused before the position
        // can move.
        if (descriptor < 0 || origin > 2) return INVALID_FILE_POSITION;
        const auto position = FileView(descriptor).seek(distance, static_cast<int>(origin));
        // Only the low 32 bits fit the result: position 4294967301 comes back as 5.
        return position ? static_cast<uint32_t>(*position) : INVALID_FILE_POSITION;
    });
}

KESTA_API uint32_t fGetFileSize(FileHandle file) {
    return errors::guarded(__func__, errors::Store::none, INVALID_FILE_SIZE, [&]() -> uint32_t {
        const int descriptor = descriptor_of(file);
        if (descriptor < 0) return INVALID_FILE_SIZE;
        const auto size = FileView(descriptor).size();
        return size ? static_cast<uint32_t>(*size) : INVALID_FILE_SIZE;
    });
}

KESTA_API void fCloseHandle(FileHandle file) {
    errors::guarded(__func__, errors::Store::none, [&]() {
        const int descriptor = descriptor_of(file);
        // Descriptor 5 travels as handle 6, so one is taken off before the close. The caller's
        // handle keeps its value, and a later open may be given the same number, so it must not be
        // used again.
        if (descriptor >= 0) ::close(descriptor);
    });
}

}  // extern "C"
