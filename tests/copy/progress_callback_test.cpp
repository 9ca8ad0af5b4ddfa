// The host's progress callback for the Y25/Y35 copies: a batch of one file,
// whatever becomes of it, and on the dialog's worker in the dialog forms.
#include "copy_fixture.h"
#include "dialog/backend_choice.h"
#include "dialog/headless_backend.h"
#include "kesta/kesta_ext.h"
#include "progress_calls.h"

#include <filesystem>

namespace copy_tests {
namespace {

using testing_support::batch_faults;
using testing_support::ProgressCall;
using testing_support::ProgressCalls;

constexpr std::size_t file_bytes = 3 * block_bytes + 100;  // four data blocks

struct CallbackCase {
    const char* name;
    bool to_player;
    // Done to the player and the PC file once the checks have passed.
    std::function<void(PlayerOnPort&, const std::string& source)> after_checks;
    // Y25_Break's code, given from the callback once the first data block
    // has moved; 0: none.
    std::int32_t break_code;
    std::int32_t error;       // the device's last error afterwards
    bool whole_file_moved;    // the file's last call before the end has file_done == file_total
};

// Each case checks the copy first, then spoils the player or the PC file, then runs the job. A
// failure thus strikes a copy that has already been accepted, which must still report a proper
// start and end.
TEST(ProgressCallback, ACopyIsABatchOfOneFileWhateverBecomesOfIt) {
    const auto nothing = [](PlayerOnPort&, const std::string&) {};
    const CallbackCase cases[] = {
        {"to the player", true, nothing, 0, ERR_NONE, true},
        {"from the player", false, nothing, 0, ERR_NONE, true},
        {"to the player, cancelled", true, nothing, ERR_USER_BREAK, ERR_USER_BREAK, false},
        {"from the player, skipped", false, nothing, ERR_FILE_SKIPPED, ERR_FILE_SKIPPED, false},
        {"to the player, source gone since the checks", true,
         [](PlayerOnPort&, const std::string& source) { std::filesystem::remove(source); }, 0, ERR_FILE_NOT_FOUND,
         false},
        {"from the player, player pulled", false,
         [](PlayerOnPort& p, const std::string&) { p.machine.bus().port_at(0x378)->detach(); }, 0, ERR_COMMUNICATION,
         false},
    };
    for (const CallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerOnPort p(sim::PlayerKind::y35);
        const std::string source = temp_file("callback song.txt");
        write_file(source, Bytes(file_bytes, 7));
        const std::string back = temp_file("callback back.txt");
        std::filesystem::remove(back);
        // The file to fetch is put on the player before calls exists, so that this first copy does
        // not mix with the one under test.
        if (!c.to_player) {
            ASSERT_EQ(p.copy_to(source, "on the player.txt"), ERR_NONE);
        }

        ProgressCalls calls;
        // Starts out true when no break is wanted, so the check after the run holds for those
        // cases and otherwise proves that the break was really given.
        bool broke = c.break_code == 0;
        calls.on_call = [&](const ProgressCall& call) {
            // The first call reports 0 bytes, so the break waits for a full block to move. The
            // flag keeps later calls from breaking again.
            if (!broke && call.file_done >= block_bytes) {
                Y25_Break(p.device, c.break_code);
                broke = true;
            }
        };
        std::optional<kesta::transfer::TransferJob> job =
            c.to_player ? kesta::transfer::check_copy_to_player(p.observer, 4000, p.device, source.c_str(), nullptr)
                        : kesta::transfer::check_copy_from_player(p.observer, 4000, p.device,
                                                                  kesta::transfer::FileChoice::by_index, 0, back.c_str());
        ASSERT_TRUE(job);
        c.after_checks(p, source);
        if (c.to_player) {
            kesta::transfer::run_copy_to_player(*job);
        } else {
            kesta::transfer::run_copy_from_player(*job);
        }
        EXPECT_TRUE(broke);
        EXPECT_EQ(p.device->last_error, c.error);

        const std::vector<ProgressCall> seen = calls.take();
        const std::string name = c.to_player ? "callback song.txt" : "on the player.txt";
        EXPECT_EQ(batch_faults(seen, {{name, file_bytes}}), std::vector<std::string>{});
        // Stops here with fewer than two calls, since the index size() - 2 below would wrap
        // around.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.front().file_done, 0u);
        EXPECT_EQ(seen.front().batch_done, 0u);
        // The call before the end. If nothing moved, this is the start call with file_done 0,
        // which rightly does not count as a whole file.
        const ProgressCall& last_moved = seen[seen.size() - 2];
        EXPECT_EQ(last_moved.file_done == file_bytes, c.whole_file_moved) << last_moved.file_done;
        if (c.error == ERR_NONE) {
            // Four data blocks give calls at one, two and three blocks and at the full size, 100
            // bytes further on; with start and end that makes six.
            EXPECT_EQ(seen.size(), 2u + 4) << "the start, one call a data block, the end";
            EXPECT_EQ(seen.front().thread, std::this_thread::get_id()) << "the UD forms' worker is the caller";
        }
    }
}

// The last copy succeeds, so its silence can only come from the removed callback and not from a
// refusal.
TEST(ProgressCallback, RefusedCopiesMakeNoCallAndNullRemovesTheCallback) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string source = temp_file("refused or not.txt");
    write_file(source, Bytes(100, 1));
    {
        ProgressCalls calls;
        EXPECT_EQ(p.copy_to(temp_file("no such file.txt")), ERR_FILE_NOT_FOUND);
        EXPECT_EQ(p.copy_from(3, temp_file("no such place.txt").c_str()), ERR_FILE_NOT_FOUND);
        EXPECT_TRUE(calls.take().empty());
        kesta_ext_set_progress_callback(nullptr, nullptr);
        EXPECT_EQ(p.copy_to(source), ERR_NONE);
        EXPECT_TRUE(calls.take().empty()) << "removed";
    }
}

// The dialog forms call it on the dialog's worker, also when Skip ends the copy.
TEST(ProgressCallback, DialogFormsCallOnTheirWorker) {
    for (const int button : {0, 3}) {
        SCOPED_TRACE(button);
        PlayerOnPort p(sim::PlayerKind::y35);
        const std::string source = temp_file("dialog callback.txt");
        write_file(source, Bytes(6 * block_bytes, 2));
        const auto previous = platform::dialog::ui_backend();
        // Button 0 stands for no press at all: the flag is true from the start and the copy runs
        // to its end. Button 3 is Skip.
        bool pressed = button == 0;
        platform::dialog::set_ui_backend(std::make_shared<platform::dialog::HeadlessBackend>(
            [&](platform::dialog::Dialog& dialog) {
                // Waits until the first control has reached position 30, so the skip lands in a
                // copy under way. A press that returns false leaves the flag clear and is tried
                // again.
                if (!pressed && dialog.controls().front().position >= 30) pressed = dialog.press(button);
            }));
        ProgressCalls calls;
        const int32_t result = Y25_CopyFileToKESTA(nullptr, p.device, source.c_str(), nullptr);
        // The previous backend returns before any check, because the temporary one refers to this
        // pass's local variables and must not serve later tests.
        platform::dialog::set_ui_backend(previous);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(result, button == 0 ? 0 : ERR_FILE_SKIPPED);

        const std::vector<ProgressCall> seen = calls.take();
        // The expected size is the whole file's even after a skip, since a batch announces its
        // full size whatever is moved.
        EXPECT_EQ(batch_faults(seen, {{"dialog callback.txt", 6 * block_bytes}}), std::vector<std::string>{});
        ASSERT_FALSE(seen.empty());
        for (const ProgressCall& c : seen) EXPECT_NE(c.thread, std::this_thread::get_id());
    }
}

}  // namespace
}  // namespace copy_tests
