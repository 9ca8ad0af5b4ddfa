#pragma once
// Every record the library keeps for the whole process, in one place: what a
// test puts back with reset(), and what the threading rule below covers.
//
// Threading rule.
// - The port backend is the only record made on demand. Its slot is taken
//   under `backend_lock`, so two threads whose first calls arrive at once
//   build one backend; once made, it is reached without a lock. Replacing it
//   (install, reset) is for a host's or a test's setup, while no other thread
//   is inside the library: a thread still holding the old bus would be left
//   with a dangling one.
// - The port table is filled under its own lock, so the first discovery runs
//   once even when two threads ask for it together.
// - The break request and the error stores are atomic words: a progress
//   dialog's thread and a copy's worker write them while the caller's thread
//   reads them, and each read gives whichever value was written last.
// - The transfer job and the error text buffer have no lock: one transfer
//   runs at a time and kesGetErrorString hands every caller the same buffer,
//   so callers keep to one user of each at a time.
// - The claims this process holds on ports are kept under their own lock.
// - Lock order: the port table's lock, then the claims' lock, then the
//   backend slot; never the other way round (a claim finds the bus before
//   it takes the claims' lock).
//
// - The older player's records (its open table, error word and live devices)
//   have no lock: one thread uses a device record at a time, and opening or
//   closing devices is for one thread at a time.
// - The docking station's batch: `batch_running` is claimed with an atomic
//   exchange, so a second batch is refused while one runs; the job's cancel
//   word is atomic (the dialog's thread writes it, the worker reads it); the
//   rest of the job belongs to the worker while the dialog is up.

#include "errors/error_stores.h"
#include "legacy/copy_job.h"
#include "legacy/legacy_state.h"
#include "link/break_request.h"
#include "port/port_backend.h"
#include "port/port_claims.h"
#include "port/port_table.h"
#include "transfer/transfer_job.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace kesta {

struct LibraryState {
    // The backend slot: `backend` owns it, `current_backend` is the lock-free
    // way to it once it exists.
    std::mutex backend_lock;
    std::unique_ptr<port::Backend> backend;
    std::atomic<port::Backend*> current_backend{nullptr};

    port::PortTable port_table;
    port::ClaimRecords port_claims;
    transfer::TransferJob transfer_job;
    link::BreakRequest break_request;
    errors::ErrorStores error_stores;
    std::array<char, 256> error_text{};  // kesGetErrorString's buffer
    legacy::LibraryRecords legacy;
    // The docking-station batch and whether one runs (only one may).
    legacy::CopyJob copy_job;
    std::atomic<bool> batch_running{false};

    // Back to the state at load: no backend (the next use chooses one from
    // the environment), no ports found, no job, no break, every store 0,
    // the older player's devices freed and no file record pages kept.
    void reset();
};

LibraryState& library();

}  // namespace kesta
