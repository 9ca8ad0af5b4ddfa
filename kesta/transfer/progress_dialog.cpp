#include "transfer/progress_dialog.h"

#include "audio/pc_file.h"
#include "copy/progress_texts.h"
#include "copy/worker_dialog.h"
#include "link/flash_device.h"
#include "resources/dialog_ids.h"
#include "transfer/copy_to_player.h"
#include "transfer/window_observer.h"

#include <functional>

namespace kesta::transfer {
namespace {

namespace win = platform::window;
using platform::dialog::Dialog;

using resources::CopyDialogIds;
using resources::copy_from_player_ids;
using resources::copy_to_player_ids;

// The copy's reports, shown in the dialog's controls from the worker.
class DialogObserver final : public TransferObserver {
public:
    DialogObserver(Dialog& dialog, const CopyDialogIds& ids, const char* shown_destination)
        : dialog_(dialog), ids_(ids), shown_destination_(shown_destination) {}

    void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
        if (message == TRANSFER_PROGRESS) show(*reinterpret_cast<const TransferProgress*>(lparam));
        if (message == TRANSFER_COMPLETE) completion_ = wparam;
    }
    void total_known(std::uint32_t total) override { dialog_.set_text(ids_.size, copy::size_text(total)); }
    void warn(const char* text, const char* caption) override { warn_in_message_box(text, caption); }

    std::uintptr_t completion() const { return completion_; }

private:
    void show(const TransferProgress& progress) {
        if (progress.done != 0) {
            if (const auto texts = copy::progress_texts(progress.total, progress.done, progress.elapsed)) {
                dialog_.set_text(ids_.total_time, texts->total_time);
                dialog_.set_text(ids_.remaining_time, texts->remaining_time);
                dialog_.set_text(ids_.speed, texts->speed);
            }
            // Dialog 121 names the destination (as the caller gave it) with each progress.
            if (shown_destination_ != nullptr) dialog_.set_text(ids_.name, shown_destination_);
        }
        dialog_.set_progress_position(ids_.progress, static_cast<int>(progress.percent));
    }

    Dialog& dialog_;
    const CopyDialogIds& ids_;
    const char* shown_destination_;
    std::uintptr_t completion_ = 0;
};

struct CopyDialogPlan {
    int number;
    const CopyDialogIds& ids;
    FlashDevice* device;
    // The checks again, on the worker, reporting to the dialog; then the run.
    std::function<std::optional<TransferJob>(TransferObserver&)> check;
    void (*run)(TransferJob&);
    const char* shown_destination = nullptr;
    std::function<void(Dialog&)> initialise;
    std::function<std::intptr_t(std::uintptr_t)> result_of_close;
};

std::intptr_t run_copy_dialog(const CopyDialogPlan& dialog_plan) {
    copy::WorkerDialog plan;
    plan.number = dialog_plan.number;
    // A host that ends the dialog early gets its result once the copy is over.
    plan.early_end_stops_worker = false;
    plan.initialise = dialog_plan.initialise;
    plan.work = [&dialog_plan](Dialog& dialog) -> std::uintptr_t {
        DialogObserver observer(dialog, dialog_plan.ids, dialog_plan.shown_destination);
        std::optional<TransferJob> job = dialog_plan.check(observer);
        // Checks that fail on the worker still end the dialog, with their error.
        if (!job) return static_cast<std::uintptr_t>(dialog_plan.device->last_error);
        dialog_plan.run(*job);
        return observer.completion();
    };
    plan.failed = [&dialog_plan](std::int32_t error) -> std::uintptr_t {
        dialog_plan.device->last_error = error;
        return static_cast<std::uintptr_t>(error);
    };
    plan.result_of_close = dialog_plan.result_of_close;
    return copy::run_worker_dialog(plan);
}

std::uint32_t size_of(const std::string& path) {
    const audio::File file = audio::File::open(path.c_str(), audio::OpenMode::read_shared);
    const std::optional<std::uint64_t> size = file.is_open() ? file.size() : std::nullopt;
    return size ? static_cast<std::uint32_t>(*size) : 0;
}

}  // namespace

std::intptr_t copy_to_player_dialog(FlashDevice* device, const std::string& source_path,
                                    const std::string& player_name) {
    const CopyDialogPlan plan{
        .number = resources::copy_to_player_dialog,
        .ids = copy_to_player_ids,
        .device = device,
        .check = [&](TransferObserver& observer) {
            return check_copy_to_player(observer, TRANSFER_PROGRESS, device, source_path.c_str(), player_name.c_str());
        },
        .run = run_copy_to_player,
        .initialise = [&](Dialog& dialog) {
            dialog.set_text(copy_to_player_ids.name, source_path);
            dialog.set_text(copy_to_player_ids.size, copy::size_text(size_of(source_path)));
            dialog.set_progress_range(copy_to_player_ids.progress, 0, 100);
        },
        .result_of_close = [](std::uintptr_t wparam) { return static_cast<std::intptr_t>(static_cast<std::int32_t>(wparam)); },
    };
    return run_copy_dialog(plan);
}

std::intptr_t copy_from_player_dialog(FlashDevice* device, FileChoice choice, std::uint16_t index_or_handle,
                                      const char* destination) {
    const std::string destination_copy = destination != nullptr ? destination : "";
    const CopyDialogPlan plan{
        .number = resources::copy_from_player_dialog,
        .ids = copy_from_player_ids,
        .device = device,
        .check = [&](TransferObserver& observer) {
            return check_copy_from_player(observer, TRANSFER_PROGRESS, device, choice, index_or_handle,
                                          destination != nullptr ? destination_copy.c_str() : nullptr);
        },
        .run = run_copy_from_player,
        .shown_destination = destination_copy.c_str(),
        .initialise = [](Dialog& dialog) { dialog.set_text(copy_from_player_ids.name, ""); },
        .result_of_close = [device](std::uintptr_t) -> std::intptr_t {
            const std::int32_t error = device->last_error;
            return error == ERR_NONE ? win::id_ok : (error & 0xFFFF);
        },
    };
    return run_copy_dialog(plan);
}

}  // namespace kesta::transfer
