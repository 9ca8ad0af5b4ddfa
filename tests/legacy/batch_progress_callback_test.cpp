// The host's progress callback for the docking station's batches: every file
// of the batch in order, on the dialog's worker, and the batch's figure
// ending at its total however the batch was stopped.
#include "batch_fixture.h"
#include "batch_stop_cases.h"
#include "kesta/kesta_ext.h"
#include "progress_calls.h"

namespace legacy_tests {
namespace {

using testing_support::batch_faults;
using testing_support::calls_for;
using testing_support::PlannedFile;
using testing_support::ProgressCall;
using testing_support::ProgressCalls;

TEST(LegacyBatchProgress, ThereAndBackEveryFileEveryBlock) {
    BatchStation s;
    const std::vector<PlannedFile> files = {{"first.txt", 40000}, {"second.bin", 32768}, {"third.txt", 1}};
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < files.size(); ++i) {
        sources.push_back(s.pc_file(files[i].name, files[i].bytes, static_cast<std::uint8_t>(i + 1)));
    }
    const std::uint32_t blocks[] = {2, 1, 1};
    ProgressCalls calls;
    ASSERT_EQ(s.put(sources), 1);
    std::vector<ProgressCall> seen = calls.take();
    EXPECT_EQ(batch_faults(seen, files), std::vector<std::string>{});
    for (std::uint32_t k = 0; k < files.size(); ++k) {
        const std::vector<ProgressCall> of_file = calls_for(seen, k);
        ASSERT_EQ(of_file.size(), blocks[k] + 2) << "its start, one a block, its end";
        EXPECT_EQ(of_file[1].file_done, std::min<std::uint64_t>(32768, files[k].bytes));
        EXPECT_EQ(of_file.back().file_done, files[k].bytes);
    }
    for (const ProgressCall& c : seen) EXPECT_NE(c.thread, std::this_thread::get_id()) << "on the worker";

    ASSERT_EQ(s.get({2, 0}, s.folder("back")), 1);
    seen = calls.take();
    EXPECT_EQ(batch_faults(seen, {files[2], files[0]}), std::vector<std::string>{}) << "the names on the player";
}

// Skip, Cancel, Escape, the window manager, the host and a refused write,
// while the second of three files is under way: the file stops part-way, the
// batch's figure still ends at its total.
TEST(LegacyBatchProgress, StoppedBatchesEndAtTheirTotal) {
    for (const BatchStopCase& c : batch_stop_cases()) {
        SCOPED_TRACE(c.name);
        BatchStation s({}, {}, c.options);
        std::vector<PlannedFile> files;
        for (const BatchSource& source : batch_sources) files.push_back({source.name, source.size});
        ProgressCalls calls;
        std::vector<std::string> sources;
        put_batch_stop_case(s, c, sources);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::vector<ProgressCall> seen = calls.take();
        EXPECT_EQ(batch_faults(seen, files), std::vector<std::string>{});
        const std::vector<ProgressCall> second = calls_for(seen, 1);
        ASSERT_FALSE(second.empty());
        EXPECT_LT(second.back().file_done, second.back().file_total) << "stopped part-way";
        const std::vector<ProgressCall> third = calls_for(seen, 2);
        ASSERT_FALSE(third.empty());
        const bool third_copied = c.kept.back() == "three.txt";
        EXPECT_EQ(third.back().file_done, third_copied ? third.back().file_total : 0u);
    }
}

}  // namespace
}  // namespace legacy_tests
