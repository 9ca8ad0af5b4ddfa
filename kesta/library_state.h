#pragma once
// Every record the library keeps for the whole process, in one place: what a
// test puts back with reset(), and what the threading rule below covers.
//
// Threading rule.
// - The port backend is the only record made on demand. Its slot is taken
//   under the slot's lock, so two threads whose first calls arrive at once
//   build one backend; once made, it is reached without a lock. Replacing it
//   (install, reset) is for a host's or a test's setup, while no other thread
//   is inside the library: a thread still holding the old bus would be left
//   with a dangling one.
// - The port table is filled under its own lock, so the first discovery runs
//   once even when two threads ask for it together.
// - The cancel word and the error stores are atomic words: a progress
//   dialog's thread and a copy's worker write them while the caller's thread
//   reads them, and each read gives whichever value was written last.
// - The progress callback is set under its own lock; a copy takes a copy of
//   it when its checks pass.
// - The error text buffer has no lock: kesGetErrorString hands every caller
//   the same buffer, so callers keep to one user of it at a time. A copy's
//   job is no library-wide record: the export hands it to its worker.
// - The claims this process holds on ports are kept under their own lock.
// - Lock order: the port table's lock, then the claims' lock, then the
//   backend slot; never the other way round (a claim finds the bus before
//   it takes the claims' lock).
//
// - The handle registry (both families' live handles and the map-mirror
//   marks) has a lock of its own: copies' worker threads check handles too.
// - The kept file record pages have a lock of their own, taken after the
//   handle registry's is released (a read asks for the device's registration
//   first).
// - The older player's records (its open table and error word) have no lock:
//   one thread uses a device record at a time, and opening or closing devices
//   is for one thread at a time.
// - The texts handed back by kesta_ext_ui_name and
//   kesta_ext_port_in_use_reason are kept here like kesGetErrorString's
//   buffer: each call rewrites its own, so callers keep to one user at a time.
// - Each folder reaches its own records through an accessor declared in its
//   own headers and defined beside this record (library_state.cpp), so no
//   folder includes this file and no include runs back up from a folder to
//   the ones above it.
// - The docking station's batch: `running` is claimed with an atomic
//   exchange, so a second batch is refused while one runs; the outcomes are
//   written by the export's thread once its worker has finished.

#include "copy/cancel_word.h"
#include "copy/progress_report.h"
#include "errors/error_stores.h"
#include "legacy/copy_job.h"
#include "legacy/legacy_state.h"
#include "link/device_registry.h"
#include "media/map_copies.h"
#include "media/page_cache.h"
#include "port/port_backend.h"
#include "port/port_claims.h"
#include "port/port_table.h"

#include <array>
#include <string>

namespace kesta {

struct LibraryState {
    port::BackendSlot backend;

    port::PortTable port_table;
    port::ClaimRecords port_claims;
    copy::CancelWord cancel_word;
    copy::ProgressListenerSlot progress_listener;
    errors::ErrorStores error_stores;
    std::array<char, 256> error_text{};  // kesGetErrorString's buffer
    std::string ui_name_text;            // kesta_ext_ui_name's answer
    std::string refusal_text;            // kesta_ext_port_in_use_reason's answer
    link::HandleRegistry handles;
    // What each Y25/Y35 device's last map load or update left of its map.
    media::MapStates map_states;
    // The file record pages read from the Y25/Y35 device that asked last.
    media::RecordPages record_pages;
    legacy::LibraryRecords legacy;
    // Whether a docking-station batch runs (only one may), and what became
    // of the files of the last one.
    legacy::BatchRecord batch;

    // Back to the state at load: no backend (the next use chooses one from
    // the environment), no ports found, no stop asked for, no progress
    // callback, no batch outcomes, every store and text empty, every handle
    // of both families freed and refused from then on, no mirror marked
    // behind and no file record pages kept.
    void reset();
};

LibraryState& library();

}  // namespace kesta
