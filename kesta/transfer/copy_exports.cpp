/*
 * The C entry points for copies between the PC and a player, with three helpers for sizes and
 * stored names. The UD forms check a request and run the copy on the caller's thread, reporting to
 * the caller's window. The other copy forms check with a silent observer and then hand the same
 * request to a progress dialog. Each body runs inside a guard that is given the function's name
 * and its failure result, 0 or, for the stored name, -1.
 */
#include "audio/file_paths.h"
#include "audio/pc_file.h"
#include "errors/export_guard.h"
#include "link/device_check.h"
#include "kesta/kesta.h"
#include "transfer/copy_figures.h"
#include "transfer/copy_from_player.h"
#include "transfer/copy_to_player.h"
#include "transfer/progress_dialog.h"
#include "transfer/window_observer.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace kesta;

namespace {

platform::window::Handle window_of(KestaWindow* window) { return reinterpret_cast<platform::window::Handle>(window); }

// The checks run once here, with the progress message number the dialog uses,
// and once more on the dialog's worker.
struct CheckOnly final : transfer::TransferObserver {
    // Both calls do nothing: the checks need an observer to build a job with, but the job built
    // here is dropped at once and just its presence counts.
    void send(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
    void warn(const char*, const char*) override {}
};

// The UD forms: the run on the caller's thread once the checks have passed.
int32_t run_if_checked(std::optional<transfer::TransferJob> job, void (*run)(transfer::TransferJob&)) {
    // The 1 returned below means that the checks passed and the run came to its end, not that the
    // copy succeeded: a run that fails midway leaves its reason in the device's last error.
    if (!job) return 0;
    run(*job);
    return 1;
}

std::intptr_t copy_from_with_dialog(FlashDevice* device, transfer::FileChoice choice, std::uint16_t which,
                                    const char* destination) {
    CheckOnly checks;
    // A refusal returns 0 before a dialog opens, with the reason already in the device's last
    // error.
    if (!transfer::check_copy_from_player(checks, TRANSFER_PROGRESS, device, choice, which, destination)) return 0;
    return transfer::copy_from_player_dialog(device, choice, which, destination);
}

}  // namespace

extern "C" {

KESTA_API int32_t Y25_UDCopyFileToKESTA(KestaWindow* window, uint32_t message, FlashDevice* device,
                                        const char* source_path, const char* player_name) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // The job refers to this observer, so the observer has to outlive the run. It does,
        // because the run is over before the lambda returns.
        transfer::WindowObserver observer(window_of(window));
        return run_if_checked(transfer::check_copy_to_player(observer, message, device, source_path, player_name),
                              transfer::run_copy_to_player);
    });
}

KESTA_API int32_t Y25_CopyFileToKESTA(KestaWindow*, FlashDevice* device, const char* source_path,
                                      const char* player_name) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // This has to come first: a std::string cannot be built from a null pointer.
        if (source_path == nullptr) return 0;
        const std::string source = std::string(source_path).substr(0, transfer::max_path_length);
        // Without a name for the player the source path stands in; just its last part ends up in
        // the file header.
        const std::string name = std::string(player_name != nullptr ? player_name : source_path)
                                     .substr(0, transfer::max_path_length);
        CheckOnly checks;
        if (!transfer::check_copy_to_player(checks, TRANSFER_PROGRESS, device, source.c_str(), name.c_str())) return 0;
        return static_cast<int32_t>(transfer::copy_to_player_dialog(device, source, name));
    });
}

KESTA_API int32_t Y25_UDCopyFileFromKESTA(KestaWindow* window, uint32_t message, FlashDevice* device, uint16_t index,
                                          const char* destination) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        transfer::WindowObserver observer(window_of(window));
        return run_if_checked(transfer::check_copy_from_player(observer, message, device,
                                                               transfer::FileChoice::by_index, index, destination),
                              transfer::run_copy_from_player);
    });
}

KESTA_API int32_t Y25_CopyFileFromKESTA(KestaWindow*, FlashDevice* device, uint16_t index, const char* destination) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        return static_cast<int32_t>(copy_from_with_dialog(device, transfer::FileChoice::by_index, index, destination));
    });
}

KESTA_API int32_t Y25_CopyBlockFromKESTA(KestaWindow*, FlashDevice* device, uint16_t handle, const char* destination) {
    return link::guarded(__func__, device, 0, [&]() -> int32_t {
        // The handle goes to the checks as it is, without the comparison with the file count that
        // an index gets.
        return static_cast<int32_t>(copy_from_with_dialog(device, transfer::FileChoice::by_handle, handle, destination));
    });
}

KESTA_API uint32_t Y25_GetFileSize(const char* path) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> uint32_t {
        if (path == nullptr) return 0;
        const audio::File file = audio::File::open(path, audio::OpenMode::read_shared);
        // A file that cannot be opened and a size that cannot be read both give 0, the same answer
        // as for an empty file.
        const std::optional<std::uint64_t> size = file.is_open() ? file.size() : std::nullopt;
        return size ? static_cast<std::uint32_t>(*size) : 0;
    });
}

KESTA_API uint32_t Y25_ConvertManagerSize(uint32_t size, int32_t selector) {
    return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> uint32_t {
        return transfer::room_on_player(size, selector);
    });
}

// Returns the full length of the stored name even when the buffer is too small, so a caller can
// ask with a null buffer first and then provide length + 1 bytes. With size 4, "song.mp3" leaves
// "son" and a terminator in the buffer and returns 8. A null name gives -1.
KESTA_API int32_t kesta_ext_stored_name(const char* name, char* out, uint32_t size) {
    return errors::guarded(__func__, errors::Store::y25_library, -1, [&]() -> int32_t {
        if (name == nullptr) return -1;
        const std::string stored = transfer::stored_name_of(audio::file_name_of(name));
        if (out != nullptr && size > 0) {
            const std::size_t kept = std::min<std::size_t>(stored.size(), size - 1);
            std::memcpy(out, stored.data(), kept);
            out[kept] = '\0';
        }
        return static_cast<int32_t>(stored.size());
    });
}

}  // extern "C"
