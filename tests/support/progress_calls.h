#pragma once
// The calls of the library's progress callback (kesta_ext_set_progress_callback),
// recorded, and what every batch's calls must show.

#include "kesta/kesta_ext.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ProgressCall {
    std::string file_name;
    std::uint32_t file_index = 0;
    std::uint32_t file_count = 0;
    std::uint64_t file_done = 0;
    std::uint64_t file_total = 0;
    std::uint64_t batch_done = 0;
    std::uint64_t batch_total = 0;
    std::thread::id thread;
};

// The library's progress callback while it lives.
class ProgressCalls {
public:
    ProgressCalls() { kesta_ext_set_progress_callback(&ProgressCalls::record, this); }
    ~ProgressCalls() { kesta_ext_set_progress_callback(nullptr, nullptr); }
    ProgressCalls(const ProgressCalls&) = delete;
    ProgressCalls& operator=(const ProgressCalls&) = delete;

    std::vector<ProgressCall> take() {
        const std::lock_guard hold(lock_);
        return std::move(calls_);
    }
    // Run with each call as it comes, on the thread that made it.
    std::function<void(const ProgressCall&)> on_call;

private:
    static void record(const KestaCopyProgress* progress, void* context) {
        auto* self = static_cast<ProgressCalls*>(context);
        const ProgressCall call{progress->file_name,  progress->file_index, progress->file_count,
                                progress->file_done,  progress->file_total, progress->batch_done,
                                progress->batch_total, std::this_thread::get_id()};
        if (self->on_call) self->on_call(call);
        const std::lock_guard hold(self->lock_);
        self->calls_.push_back(call);
    }

    std::mutex lock_;
    std::vector<ProgressCall> calls_;
};

struct PlannedFile {
    std::string name;
    std::uint64_t bytes;
};

// What any batch's calls must show, whatever became of its files: the count
// and the totals of the plan, the files in order each under its own name, at
// least once each, file_done within file_total, batch_done never decreasing
// and ending at batch_total. The faults found; none when the calls are right.
inline std::vector<std::string> batch_faults(const std::vector<ProgressCall>& calls,
                                             const std::vector<PlannedFile>& files) {
    std::vector<std::string> faults;
    const auto fault = [&](std::size_t i, const std::string& what) {
        faults.push_back("call " + std::to_string(i) + ": " + what);
    };
    std::uint64_t batch_total = 0;
    for (const PlannedFile& file : files) batch_total += file.bytes;
    std::vector<bool> called(files.size(), false);
    std::uint64_t batch_done = 0;
    std::uint32_t index = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const ProgressCall& c = calls[i];
        if (c.file_count != files.size()) fault(i, "file_count " + std::to_string(c.file_count));
        if (c.batch_total != batch_total) fault(i, "batch_total " + std::to_string(c.batch_total));
        if (c.file_index >= files.size()) {
            fault(i, "file_index " + std::to_string(c.file_index));
            continue;
        }
        if (c.file_index < index) fault(i, "file_index went back to " + std::to_string(c.file_index));
        index = c.file_index;
        called[index] = true;
        if (c.file_name != files[index].name) fault(i, "file_name " + c.file_name);
        if (c.file_total != files[index].bytes) fault(i, "file_total " + std::to_string(c.file_total));
        if (c.file_done > c.file_total) fault(i, "file_done beyond file_total");
        if (c.batch_done < batch_done) fault(i, "batch_done went back to " + std::to_string(c.batch_done));
        batch_done = c.batch_done;
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!called[k]) faults.push_back("no call for file " + std::to_string(k));
    }
    if (calls.empty() || calls.back().batch_done != batch_total) faults.push_back("batch_done does not end at batch_total");
    return faults;
}

// The calls for one file of the batch.
inline std::vector<ProgressCall> calls_for(const std::vector<ProgressCall>& calls, std::uint32_t index) {
    std::vector<ProgressCall> of_file;
    for (const ProgressCall& c : calls) {
        if (c.file_index == index) of_file.push_back(c);
    }
    return of_file;
}

}  // namespace testing_support
