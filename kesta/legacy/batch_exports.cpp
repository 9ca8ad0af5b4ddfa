// The docking station's batch copies: each checks its batch on the caller's
// thread (a refusal shows its message and opens no dialog), then runs it in
// dialog 103 or 104 with a worker thread, and returns once the worker has
// finished. Only one batch runs at a time.
#include "dialog/dialog.h"
#include "errors/error_stores.h"
#include "errors/export_guard.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "legacy/batch_dialog.h"
#include "legacy/batch_download.h"
#include "legacy/batch_messages.h"
#include "legacy/batch_names.h"
#include "legacy/batch_outcome.h"
#include "legacy/batch_upload.h"
#include "legacy/copy_job.h"
#include "legacy/directory_io.h"
#include "legacy/legacy_state.h"
#include "resources/dialog_ids.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace kesta;
using namespace kesta::legacy;
using platform::dialog::Dialog;

namespace {

// Holds the library's one batch from its check until the export returns.
class BatchClaim {
public:
    BatchClaim() : held_(begin_batch()) {}
    ~BatchClaim() {
        if (held_) end_batch();
    }
    BatchClaim(const BatchClaim&) = delete;
    BatchClaim& operator=(const BatchClaim&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

bool device_ok(LegacyDevice* device) {
    if (handle_ok(device)) return true;
    warn("KESTA handle is corrupt!");
    return false;
}

}  // namespace

extern "C" {

KESTA_API int32_t kesCopyFilesToKESTA(KestaWindow*, LegacyDevice* device, const char* file_list) try {
    if (!device_ok(device) || file_list == nullptr) return 0;
    const BatchClaim claim;
    if (!claim.held()) return 0;
    CopyJob& job = copy_job();
    job.device = device;
    if (!take_file_list(job, file_list) || !check_upload(job)) return 0;
    const int result = run_batch_dialog(resources::batch_to_player_dialog,
                                        [&job](Dialog& dialog) { return run_upload(job, dialog); });
    report_first_failure(job);
    return result;
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::shared);
    return 0;
}

KESTA_API int32_t kesCopyFilesFromKESTA(KestaWindow*, LegacyDevice* device, const uint16_t* places, int32_t count,
                                        const char* destination) try {
    if (!device_ok(device)) return 0;
    if (places == nullptr || count <= 0 || static_cast<std::size_t>(count) > max_batch_files) return 0;
    if (destination == nullptr || strnlen(destination, max_destination_length + 1) > max_destination_length) return 0;
    const BatchClaim claim;
    if (!claim.held()) return 0;
    load_directory(device, nullptr, DirectorySource::held);
    CopyJob& job = copy_job();
    job.device = device;
    job.destination_folder = destination;
    job.places.assign(places, places + count);
    if (!check_download(job)) return 0;
    const int result = run_batch_dialog(resources::batch_from_player_dialog,
                                        [&job](Dialog& dialog) { return run_download(job, dialog); });
    report_first_failure(job);
    return result;
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::shared);
    return 0;
}

KESTA_API int32_t kesta_ext_legacy_batch_outcomes(int32_t* outcomes, uint32_t capacity) try {
    const std::vector<std::int32_t>& known = copy_job().outcomes;
    for (std::size_t i = 0; outcomes != nullptr && i < known.size() && i < capacity; ++i) outcomes[i] = known[i];
    return static_cast<int32_t>(known.size());
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return 0;
}

KESTA_API int32_t kesta_ext_legacy_pc_name(const char* player_name, char* out, uint32_t size) try {
    if (player_name == nullptr) return -1;
    const std::string name = pc_name_of(std::string_view(player_name, strnlen(player_name, name_bytes)));
    if (out != nullptr && size != 0) {
        const std::size_t count = std::min<std::size_t>(name.size(), size - 1);
        std::memcpy(out, name.data(), count);
        out[count] = '\0';
    }
    return static_cast<int32_t>(name.size());
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return -1;
}

KESTA_API int32_t kesta_ext_legacy_directory_damaged(const LegacyDevice* device) try {
    return is_live(device) && device->checksum_failed != 0 ? 1 : 0;
} catch (...) {
    errors::stopped_by_exception(__func__, errors::Store::none);
    return 0;
}

}  // extern "C"
