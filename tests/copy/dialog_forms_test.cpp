// The exported copies as a host calls them: the UD forms reporting to the
// host's window, the dialog forms run by a script that reads the dialog's
// texts and presses its buttons, headless and as real windows.
#include "copy_fixture.h"
#include "dialog/backend_choice.h"
#include "dialog/headless_backend.h"
#include "dialog/window_backend.h"
#include "offscreen_windows.h"
#include "kesta/kesta_ext.h"
#include "scratch_dir.h"

#include <map>

namespace copy_tests {
namespace {


// Stands in for the host program's window and records what arrives. The window keeps this object's
// address as its context, so the object must stay in place while the window exists. The progress
// record is copied during the call, so later checks don't depend on the sender's pointer.
struct HostWindow {
    HostWindow() : window(kesta_ext_create_window(&HostWindow::procedure, this)) {}
    ~HostWindow() { kesta_ext_destroy_window(window); }
    static intptr_t procedure(void* context, KestaWindow*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
        auto* self = static_cast<HostWindow*>(context);
        Message m{message, wparam, {}};
        if (lparam != 0) m.progress = *reinterpret_cast<const TransferProgress*>(lparam);
        self->messages.push_back(m);
        return 0;
    }
    KestaWindow* window;
    std::vector<Message> messages;
};

// The library's dialogs run by a script on each backend that takes one:
// headless, and real windows (Qt's offscreen platform) where the window
// plugin was built. The default backend comes back after each test.
class CopyDialogs : public ::testing::TestWithParam<std::string> {
protected:
    using Script = std::function<void(platform::dialog::Dialog&)>;

    // A skip here keeps the test body from running, but TearDown still follows. The final 0 given
    // to setenv leaves an XDG_RUNTIME_DIR that is already set unchanged.
    void SetUp() override {
        if (GetParam() == "window") {
            // Qt's runtime files go to a folder removed at exit, not to a
            // runtime-root left in the temporary folder.
            static const testing_support::ScratchDir runtime;
            ::setenv("XDG_RUNTIME_DIR", runtime.file("").c_str(), 0);
            const std::string why = testing_support::why_no_offscreen_windows();
            if (!why.empty()) GTEST_SKIP() << "no windows: " << why;
        }
    }
    void TearDown() override { platform::dialog::set_ui_backend(previous_); }

    // Installs a backend that runs the given script for the dialogs opened afterwards. The scripts
    // capture the test's locals by reference, so the backend must not serve a dialog after the
    // test; TearDown replaces it.
    void use_script(Script script) {
        std::shared_ptr<platform::dialog::Backend> backend;
        if (GetParam() == "window") {
            std::string why;
            backend = platform::dialog::WindowBackend::load(why, std::move(script));
        } else {
            backend = std::make_shared<platform::dialog::HeadlessBackend>(std::move(script));
        }
        ASSERT_NE(backend, nullptr);
        platform::dialog::set_ui_backend(std::move(backend));
    }

private:
    // Read when the fixture is constructed, before a test can install its own backend.
    std::shared_ptr<platform::dialog::Backend> previous_ = platform::dialog::ui_backend();
};

INSTANTIATE_TEST_SUITE_P(Backends, CopyDialogs, ::testing::Values("headless", "window"),
                         [](const auto& backend) { return backend.param; });

// An id that no control has gives "(none)", which keeps a missing control apart from one with an
// empty text.
std::string text_of(const platform::dialog::Dialog& dialog, int id) {
    for (const auto& control : dialog.controls()) {
        if (control.layout->id == id) return control.text;
    }
    return "(none)";
}

// The host chooses the number of the progress messages, while the end is always reported as
// TRANSFER_COMPLETE. The messages are examined straight after the call, so the copy has to be
// finished when it returns.
TEST(CopyExports, UdFormsReportToTheHostWindow) {
    PlayerOnPort p(sim::PlayerKind::y35);
    HostWindow host;
    const std::string source = temp_file("ud.txt");
    write_file(source, Bytes(block_bytes + 3, 9));
    // The last argument replaces the source's own name on the player.
    ASSERT_EQ(Y25_UDCopyFileToKESTA(host.window, 7777, p.device, source.c_str(), "on player.txt"), 1);
    ASSERT_GE(host.messages.size(), 3u);
    EXPECT_EQ(host.messages.front().number, 7777u);
    EXPECT_EQ(host.messages.back().number, std::uint32_t{TRANSFER_COMPLETE});
    EXPECT_EQ(host.messages.back().wparam, 0u);
    EXPECT_EQ(p.files()[0].file.name, "on player.txt");

    host.messages.clear();
    const std::string back = temp_file("ud back.txt");
    ASSERT_EQ(Y25_UDCopyFileFromKESTA(host.window, 7778, p.device, 0, back.c_str()), 1);
    EXPECT_EQ(read_file(back), Bytes(block_bytes + 3, 9));
    EXPECT_EQ(host.messages.back().number, std::uint32_t{TRANSFER_COMPLETE});
    EXPECT_EQ(Y25_UDCopyFileFromKESTA(host.window, 7778, p.device, 1, back.c_str()), 0) << "no second file";
    EXPECT_EQ(Y25_GetLastError(p.device), ERR_FILE_NOT_FOUND);

    EXPECT_EQ(Y25_GetFileSize(source.c_str()), block_bytes + 3);
    EXPECT_EQ(Y25_GetFileSize(temp_file("none").c_str()), 0u);
    // Sizes are rounded up to whole blocks, with two blocks added, as many as a copy's link and
    // image blocks. One byte gives 3 × 8192 = 24576, and a full block of 16384 still gives 3 ×
    // 16384 = 49152. Size zero stays zero.
    EXPECT_EQ(Y25_ConvertManagerSize(1, 32), 3u * 8192);
    EXPECT_EQ(Y25_ConvertManagerSize(16384, 2), 3u * 16384);
    EXPECT_EQ(Y25_ConvertManagerSize(0, 2), 0u);
}

TEST_P(CopyDialogs, SuccessShowsTheFileAndEndsWithItsIndex) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string source = temp_file("dialog song.txt");
    write_file(source, Bytes(3 * block_bytes, 1));
    std::map<int, std::string> seen;
    // Starts at a value no progress can have, so a script that never ran can't pass for a finished
    // copy.
    int last_position = -1;
    use_script([&](platform::dialog::Dialog& dialog) {
        // The script runs repeatedly while the dialog is open. Later calls overwrite earlier
        // values, so the checks see the last state.
        for (int id : {1018, 1023}) seen[id] = text_of(dialog, id);
        last_position = dialog.controls().front().position;
    });
    // Success has a different form in each direction: copying to the player returns the new file's
    // index, copying from it returns 1.
    EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, source.c_str(), nullptr), 0) << "the first file's index";
    EXPECT_EQ(seen[1018], source);
    // The dialog counts 1000 bytes to the KB: 3 × 16384 = 49152 shows as 49KB, where 1024 would
    // give 48.
    EXPECT_EQ(seen[1023], "49KB");
    EXPECT_EQ(last_position, 100);

    const std::string back = temp_file("dialog back.txt");
    EXPECT_EQ(Y25_CopyFileFromKESTA(nullptr, p.device, 0, back.c_str()), 1);
    EXPECT_EQ(read_file(back), Bytes(3 * block_bytes, 1));
    // This form names the file by its link block instead of its index.
    EXPECT_EQ(Y25_CopyBlockFromKESTA(nullptr, p.device, p.files()[0].file.link_block, back.c_str()), 1);
}

// Button 2 cancels and button 3 skips. They end the copy in the same way and differ in the code
// returned.
TEST_P(CopyDialogs, CancelAndSkipEndTheDialogWithTheirCodes) {
    for (int button : {2, 3}) {
        PlayerOnPort p(sim::PlayerKind::y35);
        const std::string source = temp_file("to stop.txt");
        write_file(source, Bytes(6 * block_bytes, 2));
        bool pressed = false;
        use_script([&](platform::dialog::Dialog& dialog) {
            // The flag takes the result of press, so a press that had no effect is tried again on
            // the next call and a successful one isn't repeated. Waiting for position 30 makes
            // sure the copy is under way.
            if (!pressed && dialog.controls().front().position >= 30) pressed = dialog.press(button);
        });
        const int32_t result = Y25_CopyFileToKESTA(nullptr, p.device, source.c_str(), nullptr);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(result, button == 2 ? ERR_USER_BREAK : ERR_FILE_SKIPPED);
        EXPECT_TRUE(p.files().empty()) << "the map stays as it was";
    }
}

TEST_P(CopyDialogs, CopyFromThePlayerCancelled) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string source = temp_file("long one.txt");
    write_file(source, Bytes(8 * block_bytes, 3));
    ASSERT_EQ(p.copy_to(source), ERR_NONE);
    bool pressed = false;
    std::string size_text;
    use_script([&](platform::dialog::Dialog& dialog) {
        size_text = text_of(dialog, 1023);
        if (!pressed && dialog.controls().front().position >= 40) pressed = dialog.press(2);
    });
    const int32_t result = Y25_CopyFileFromKESTA(nullptr, p.device, 0, temp_file("cancelled.txt").c_str());
    EXPECT_TRUE(pressed);
    // Copying from the player returns only the low 16 bits of the code, unlike the other
    // direction, which returns it whole. A code of -11, for example, would come back as 65525.
    EXPECT_EQ(result, ERR_USER_BREAK & 0xFFFF);
    // 8 × 16384 = 131072 bytes, again at 1000 to the KB.
    EXPECT_EQ(size_text, "131KB");
}

// A host that ends the dialog at once leaves the worker running: the call
// returns the host's result only once the worker has finished the copy.
TEST_P(CopyDialogs, ADialogEndedEarlyOutlivesItsWorker) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string source = temp_file("ended early.txt");
    write_file(source, Bytes(4 * block_bytes, 5));
    ASSERT_EQ(p.copy_to(source), ERR_NONE);
    constexpr std::intptr_t host_result = 77;
    use_script([&](platform::dialog::Dialog& dialog) {
        // The script can be called again after the dialog has ended, so it ends it only once. The
        // value 77 can't be confused with the 1 that a normal copy returns.
        if (!dialog.ended()) dialog.end(host_result);
    });
    const std::string back = temp_file("ended early back.txt");
    EXPECT_EQ(Y25_CopyFileFromKESTA(nullptr, p.device, 0, back.c_str()), host_result);
    EXPECT_EQ(read_file(back), Bytes(4 * block_bytes, 5)) << "the worker ran to its end before the call returned";
}

// Covers a missing source, a null source, an index past the files, and a null device. The return
// value alone proves little, since 0 is also the index of a first file copied to the player; the
// flag set by the script shows that no dialog opened.
TEST_P(CopyDialogs, ChecksThatFailOpenNoDialog) {
    PlayerOnPort p(sim::PlayerKind::y25);
    bool shown = false;
    use_script([&](platform::dialog::Dialog&) { shown = true; });
    EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, temp_file("missing").c_str(), nullptr), 0);
    EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, nullptr, nullptr), 0);
    EXPECT_EQ(Y25_CopyFileFromKESTA(nullptr, p.device, 3, nullptr), 0);
    EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, nullptr, temp_file("missing").c_str(), nullptr), 0);
    EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace copy_tests
