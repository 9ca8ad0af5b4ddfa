#pragma once
// What a copy tells the host's progress callback (kesta_ext_set_progress_callback):
// the file in progress and the batch, in bytes. The callback is library-wide;
// each copy takes the one set when its checks pass and calls it on its worker.

#include "kesta/kesta_ext.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kesta::copy {

struct ProgressListener {
    KestaProgressCallback callback = nullptr;
    void* context = nullptr;
};

// Kept in the library's state (library_state.h); set from any thread.
struct ProgressListenerSlot {
    std::mutex lock;
    ProgressListener listener;

    void reset();
};

void set_progress_listener(ProgressListener listener);
ProgressListener progress_listener();

// A file of a batch as its checks found it.
struct PlannedFile {
    std::string name;
    std::uint64_t bytes = 0;
};

// The progress of one batch, reported to the listener that was set when it
// was made. batch_done is the bytes of the files dealt with plus what the
// file in progress has moved, so it never decreases and ends at the batch's
// total however each file ends.
class ProgressReport {
public:
    ProgressReport() = default;  // no files: reports nothing
    explicit ProgressReport(std::vector<PlannedFile> files);

    // Ends the file in progress and passes over the files before `index`
    // that were never begun; then a call with nothing of the file moved.
    void begin_file(std::uint32_t index);
    // After every block: the file's bytes moved so far (held within its
    // planned size, never going back).
    void moved(std::uint64_t file_done);
    // The file counts as dealt with, whatever part of it moved.
    void end_file();
    // The file in progress and every file not begun are dealt with: the last
    // call carries the batch's total.
    void end_batch();

private:
    // Ends the file in progress; the files from the next one not begun up
    // to `index` are passed over, one call each.
    void pass_files_before(std::uint32_t index);
    void call(std::uint32_t index, std::uint64_t file_done);

    ProgressListener listener_;
    std::vector<PlannedFile> files_;
    std::uint64_t batch_total_ = 0;
    std::uint64_t files_dealt_with_bytes_ = 0;
    std::uint32_t next_file_ = 0;
    std::optional<std::uint32_t> current_;
    std::uint64_t file_done_ = 0;
};

// The library's one record of it, kept in LibraryState (defined there).
ProgressListenerSlot& progress_listener_slot();

}  // namespace kesta::copy
