#pragma once
// A Y25/Y35 transfer: what is copied, to whom it reports, how far it got.
// Its checks make it and hand it to the run (on the caller's thread, or on a
// progress dialog's worker); it is no library-wide record.

#include "copy/progress_report.h"
#include "kesta/kesta.h"
#include "media/file_layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kesta::transfer {

inline constexpr std::size_t max_path_length = 259;

// Who hears about a transfer: the caller's window, or a progress dialog.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    // Sent synchronously: the record behind lparam lives only during the call.
    virtual void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    // The size of a file coming from the player, once its header is read.
    virtual void total_known(std::uint32_t) {}
    // A warning for the user (a message box without owner window).
    virtual void warn(const char* text, const char* caption) = 0;
};

struct TransferJob {
    TransferObserver* observer = nullptr;
    std::uint32_t message = 0;
    FlashDevice* device = nullptr;
    media::FileType file_type = media::type_etc;
    std::uint32_t source_length = 0;
    std::string source_path;
    std::string player_name;
    std::uint16_t file_handle = 0;
    std::string destination_path;
    std::int32_t file_index = 0;
    std::uint32_t bytes_written = 0;
    // The host's progress callback: a batch of this one file.
    copy::ProgressReport progress;
};

// The first steps of every copy's checks: no stop pending, a device (else
// ERR_BAD_HANDLE in the library's store), and its last error cleared.
bool begin_checks(FlashDevice* device);
// The job of a copy whose checks passed; the host's progress callback hears
// of the file under `name`, `total` bytes.
TransferJob new_job(TransferObserver& observer, std::uint32_t message, FlashDevice* device, std::string name,
                    std::uint64_t total);

// Sends progress figures to the job's observer, `elapsed_ms` after the copy began.
void send_progress(TransferJob& job, std::uint32_t total, std::uint32_t done, std::uint32_t elapsed_ms,
                   const char* name = nullptr);
// What TRANSFER_COMPLETE carries: the device's last error, or the file's
// index after success.
std::int32_t completion_of(const TransferJob& job);
// TRANSFER_COMPLETE with it; the progress callback hears that the copy is over.
void send_complete(TransferJob& job);

}  // namespace kesta::transfer
