// The docking station's batch copies: each checks its batch on the caller's
// thread (a refusal shows its message and opens no dialog), then hands it to
// dialog 103 or 104 with a worker thread, and returns once the worker has
// finished. Only one batch runs at a time.
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "legacy/batch_dialog.h"
#include "legacy/batch_download.h"
#include "legacy/batch_messages.h"
#include "legacy/batch_names.h"
#include "legacy/batch_upload.h"
#include "legacy/copy_job.h"
#include "legacy/directory_io.h"
#include "legacy/legacy_state.h"
#include "legacy/station_link.h"
#include "resources/dialog_ids.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace kesta;
using namespace kesta::legacy;

namespace {

// Holds the library's one batch from its check until the export returns.
class BatchClaim {
public:
    // Claims the batch on construction and keeps the answer, so an export only has to test held()
    // and return.
    BatchClaim() : held_(begin_batch()) {}
    ~BatchClaim() {
        // A claim that was refused must not end the batch another call is still running.
        if (held_) end_batch();
    }
    // A copy would call end_batch twice for one begin_batch.
    BatchClaim(const BatchClaim&) = delete;
    BatchClaim& operator=(const BatchClaim&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

// Both copies call this before they claim the batch, so a bad handle shows its message without
// touching the claim.
bool device_ok(LegacyDevice* device) {
    if (handle_ok(device)) return true;
    warn("KESTA handle is corrupt!");
    return false;
}

}  // namespace

extern "C" {

KESTA_API int32_t kesCopyFilesToKESTA(KestaWindow*, LegacyDevice* device, const char* file_list) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        if (!device_ok(device) || file_list == nullptr) return 0;
        // Lives until the lambda returns, so it covers the checks and the whole dialog run; the
        // early returns below release it too.
        const BatchClaim claim;
        if (!claim.held()) return 0;
        CopyJob job;
        job.device = device;
        // The order matters: check_upload walks the source paths that take_file_list puts into the
        // job.
        if (!take_file_list(job, file_list) || !check_upload(job)) return 0;
        return run_batch_dialog(resources::batch_to_player_dialog, job, run_upload);
    });
}

KESTA_API int32_t kesCopyFilesFromKESTA(KestaWindow*, LegacyDevice* device, const uint16_t* places, int32_t count,
                                        const char* destination) {
    return errors::guarded(__func__, errors::Store::shared, 0, [&]() -> int32_t {
        if (!device_ok(device)) return 0;
        if (places == nullptr || count <= 0 || static_cast<std::size_t>(count) > max_batch_files) return 0;
        // Looking one byte beyond the limit tells a destination of exactly max_destination_length
        // bytes, which passes, from a longer one, without scanning an unended string any further.
        if (destination == nullptr || strnlen(destination, max_destination_length + 1) > max_destination_length) return 0;
        const BatchClaim claim;
        if (!claim.held()) return 0;
        StationLink link(*device);
        // Comes ahead of check_download, which judges the places against the held directory.
        load_directory(link, nullptr, DirectorySource::held);
        CopyJob job;
        job.device = device;
        job.destination_folder = destination;
        job.places.assign(places, places + count);
        if (!check_download(job)) return 0;
        return run_batch_dialog(resources::batch_from_player_dialog, job, run_download);
    });
}

KESTA_API int32_t kesta_ext_legacy_batch_outcomes(int32_t* outcomes, uint32_t capacity) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        const std::vector<std::int32_t>& known = last_batch_outcomes();
        // The return value is the full count even when fewer fit: with five outcomes and a
        // capacity of 3, three are written and 5 is returned. A null array just asks for the
        // count.
        for (std::size_t i = 0; outcomes != nullptr && i < known.size() && i < capacity; ++i) outcomes[i] = known[i];
        return static_cast<int32_t>(known.size());
    });
}

KESTA_API int32_t kesta_ext_legacy_pc_name(const char* player_name, char* out, uint32_t size) {
    return errors::guarded(__func__, errors::Store::none, -1, [&]() -> int32_t {
        if (player_name == nullptr) return -1;
        // The bound keeps the scan inside name_bytes when the name has no terminator.
        const std::string name = pc_name_of(std::string_view(player_name, strnlen(player_name, name_bytes)));
        if (out != nullptr && size != 0) {
            // One byte is kept for the terminator: a 10-byte name with size 8 gives 7 bytes and a
            // zero, and 10 is still returned so the caller can see the cut.
            const std::size_t count = std::min<std::size_t>(name.size(), size - 1);
            std::memcpy(out, name.data(), count);
            out[count] = '\0';
        }
        return static_cast<int32_t>(name.size());
    });
}

KESTA_API int32_t kesta_ext_legacy_directory_damaged(const LegacyDevice* device) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        // The handle is tested before it is read, so 0 means either an undamaged directory or a
        // handle that is not live.
        return is_live(device) && device->checksum_failed != 0 ? 1 : 0;
    });
}

}  // extern "C"
