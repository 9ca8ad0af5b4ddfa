/*
 * Carries one copy from its opening checks to its completion message. A caller passes begin_checks
 * first, then builds the job, and both messages go out through the observer stored in it. The
 * outcome is read from the device's last error, so the clearing at the start keeps an earlier
 * failure from being reported.
 */
#include "transfer/transfer_job.h"

#include "copy/cancel_word.h"
#include "copy/progress_texts.h"
#include "errors/error_stores.h"
#include "link/device_registry.h"
#include "link/flash_device.h"

#include <cstring>

namespace kesta::transfer {

bool begin_checks(FlashDevice* device) {
    copy::clear_stop();
    if (!kesta::link::is_live_device(device)) {
        errors::set_y25_library_error(ERR_BAD_HANDLE);
        return false;
    }
    device->last_error = ERR_NONE;
    return true;
}

TransferJob new_job(TransferObserver& observer, std::uint32_t message, FlashDevice* device, std::string name,
                    std::uint64_t total) {
    TransferJob job;
    job.observer = &observer;
    job.message = message;
    job.device = device;
    job.progress = copy::ProgressReport({{std::move(name), total}});
    return job;
}

void send_progress(TransferJob& job, std::uint32_t total, std::uint32_t done, std::uint32_t elapsed_ms,
                   const char* name) {
    TransferProgress progress{};
    progress.total = total;
    progress.done = done;
    progress.elapsed = elapsed_ms;
    progress.percent = copy::percent_of(done, total);
    // The record starts zeroed and its last byte is never written, so a longer name is cut but
    // still terminated.
    if (name != nullptr) std::strncpy(progress.name, name, sizeof progress.name - 1);
    job.observer->send(job.message, 0, reinterpret_cast<std::intptr_t>(&progress));
}

std::int32_t completion_of(const TransferJob& job) {
    const std::int32_t error = job.device->last_error;
    return error != ERR_NONE ? error : job.file_index;
}

void send_complete(TransferJob& job) {
    job.progress.end_batch();
    // Widening through the signed type keeps a negative code intact: -1 arrives with every bit
    // set.
    job.observer->send(TRANSFER_COMPLETE, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(completion_of(job))), 0);
}

}  // namespace kesta::transfer
