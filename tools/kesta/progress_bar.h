#pragma once
// A progress bar on standard error fed by a copy's progress messages, and
// Ctrl-C turned into the copy's Cancel.

#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"

#include <string>

// Where a file's copy stands in a batch of copies: the bytes of the files
// before it and of the whole batch.
struct CopyBatch {
    std::uint64_t done_before = 0;
    std::uint64_t total = 0;
};

class ProgressBar {
public:
    // Copies on `device` report to window(); Ctrl-C asks the copy to stop.
    // Without a batch the file is the batch.
    ProgressBar(FlashDevice* device, std::string label, CopyBatch batch = {});
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    KestaWindow* window() const { return window_; }
    static constexpr uint32_t message = TRANSFER_PROGRESS;
    // The TRANSFER_COMPLETE wParam, once it came.
    long completion() const { return completion_; }

    // For copies whose progress is read from the library's dialog instead
    // of its messages (the docking station's batches): draw these figures,
    // and start a new line for the next file of the batch.
    void show(const TransferProgress& progress) { draw(progress); }
    void next_file(std::string label, CopyBatch batch);
    // Whether Ctrl-C was pressed since the bar was made.
    static bool interrupted();

private:
    static intptr_t procedure(void* context, KestaWindow*, uint32_t message, uintptr_t wparam, intptr_t lparam);
    void draw(const TransferProgress& progress);

    FlashDevice* device_;
    std::string label_;
    CopyBatch batch_;
    KestaWindow* window_;
    long completion_ = 0;
    bool drawn_ = false;
};
