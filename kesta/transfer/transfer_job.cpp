#include "transfer/transfer_job.h"

#include "errors/error_stores.h"
#include "library_state.h"
#include "link/break_request.h"
#include "link/flash_device.h"
#include "port/port_backend.h"
#include "link/device_registry.h"

#include <cstring>

namespace kesta::transfer {

TransferJob& current_job() { return library().transfer_job; }

bool begin_checks(FlashDevice* device) {
    link::clear_pending_break();
    if (!kesta::link::is_live_device(device)) {
        errors::set_y25_library_error(ERR_BAD_HANDLE);
        return false;
    }
    device->last_error = ERR_NONE;
    return true;
}

TransferJob& new_job(TransferObserver& observer, std::uint32_t message, FlashDevice* device) {
    TransferJob& job = current_job();
    job = TransferJob{};
    job.observer = &observer;
    job.message = message;
    job.device = device;
    return job;
}

void send_progress(TransferJob& job, std::uint32_t total, std::uint32_t done, std::uint32_t start_ms,
                   const char* name) {
    TransferProgress progress{};
    progress.total = total;
    progress.done = done;
    progress.elapsed = port::clock().tick_ms() - start_ms;
    // An empty file has nothing left to move: it is as far as it goes.
    progress.percent = total == 0 ? 100 : static_cast<std::uint32_t>(std::uint64_t{done} * 100 / total);
    if (name != nullptr) std::strncpy(progress.name, name, sizeof progress.name - 1);
    job.observer->send(job.message, 0, reinterpret_cast<std::intptr_t>(&progress));
}

void send_complete(TransferJob& job) {
    const std::int32_t error = job.device->last_error;
    const std::int32_t result = error != ERR_NONE ? error : job.file_index;
    job.observer->send(TRANSFER_COMPLETE, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(result)), 0);
}

}  // namespace kesta::transfer
