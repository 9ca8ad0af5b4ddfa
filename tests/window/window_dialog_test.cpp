// The copy dialogs and message boxes as real windows: widgets that follow the
// worker, buttons clicked, keys pressed and the window manager's close, all
// through Qt's own event delivery on the offscreen platform.
#include "../copy/copy_fixture.h"
#include "shown_windows.h"
#include "dialog/backend_choice.h"
#include "dialog/message_box.h"
#include "dialog/window_backend.h"
#include "offscreen_windows.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace copy_tests {
namespace {

using kesta_testing::control;
using kesta_testing::shown_window;
using platform::dialog::Dialog;

// 16384 bytes; source() makes its files in whole blocks of this size.
constexpr std::uint32_t block_bytes = 32 * 512;

// Puts a window backend with a test's script in place of the current one and restores the old one
// afterwards. The copy calls take no backend argument, so they find the script through this shared
// setting, while message_box is handed the backend directly.
class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = testing_support::why_no_offscreen_windows();
        if (!why.empty()) GTEST_SKIP() << "no windows: " << why;
    }
    void TearDown() override { platform::dialog::set_ui_backend(previous_); }

    // The script runs on the dialog's thread after every round of messages,
    // with the dialog's window shown.
    std::shared_ptr<platform::dialog::Backend> use_script(std::function<void(Dialog&, QWidget*)> script) {
        std::string why;
        // The lambda keeps its own copy of the script, but what the script captured by reference
        // must live until the last dialog has ended. The window is looked up again each round and
        // may be null.
        auto backend = platform::dialog::WindowBackend::load(why, [script](Dialog& dialog) {
            script(dialog, shown_window(dialog.layout().id));
        });
        platform::dialog::set_ui_backend(backend);
        return backend;
    }

    std::string source(const std::string& name, std::size_t blocks) {
        const std::string path = temp_file(name);
        write_file(path, Bytes(blocks * block_bytes, 5));
        return path;
    }

private:
    // Read when the fixture is built, before a test can call use_script, so TearDown has the
    // earlier backend even when the test was skipped.
    std::shared_ptr<platform::dialog::Backend> previous_ = platform::dialog::ui_backend();
};

TEST_F(WindowDialogs, TheCopyWindowShowsTheTemplateAndFollowsTheWorker) {
    PlayerOnPort p(sim::PlayerKind::y35);
    const std::string path = source("노래 한 곡.bin", 4);
    QString title, name, size;
    QRect cancel_place, window_place;
    std::vector<int> bar_values;
    bool bar_matches_state = true;
    // The widgets are gone once the copy returns, so the script copies what they show into locals
    // each round and the checks come after. The last round's values remain, while the bar's values
    // are collected from all rounds.
    use_script([&](Dialog& dialog, QWidget* window) {
        ASSERT_NE(window, nullptr);
        title = window->windowTitle();
        name = control<QLabel>(window, 1018)->text();
        size = control<QLabel>(window, 1023)->text();
        cancel_place = control<QPushButton>(window, 2)->geometry();
        window_place = window->geometry();
        const int value = control<QProgressBar>(window, 1019)->value();
        // One mismatch in any round keeps this false to the end.
        bar_matches_state = bar_matches_state && value == dialog.controls().front().position;
        bar_values.push_back(value);
    });
    EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, path.c_str(), nullptr), 0);
    EXPECT_EQ(title, QStringLiteral("Copy to the Player"));
    EXPECT_EQ(name.toStdString(), path) << "the Korean name reaches the label whole";
    EXPECT_EQ(size, QStringLiteral("65KB"));
    EXPECT_TRUE(bar_matches_state);
    // Stops the test here if no round ran, since back() on an empty vector is undefined.
    ASSERT_FALSE(bar_values.empty());
    EXPECT_EQ(bar_values.back(), 100);
    EXPECT_TRUE(std::is_sorted(bar_values.begin(), bar_values.end()));
    // Dialog units scale with the font: Cancel (52 units wide at x 171 of 227)
    // sits inside the right edge of the window, wider than it is tall.
    EXPECT_GT(cancel_place.width(), cancel_place.height());
    // A child's geometry is relative to its parent, so the button is compared with the window's
    // width and not with its place on the screen. In dialog units it runs from 171 to 223 of 227,
    // well inside the right half.
    EXPECT_LE(cancel_place.right(), window_place.width());
    EXPECT_GT(cancel_place.left(), window_place.width() / 2);
    EXPECT_EQ(p.files().size(), 1u);
}

// Each way a person stops a copy, acted out on the window.
struct StopCase {
    const char* name;
    std::function<void(QWidget*)> act;
    // What the copy call must return: skipping has its own code, while Cancel, Escape and closing
    // the window all count as the user's break.
    std::int32_t result;
};

TEST_F(WindowDialogs, ClicksKeysAndTheWindowManagerStopTheCopy) {
    const StopCase cases[] = {
        {"Skip clicked", [](QWidget* w) { QTest::mouseClick(control<QPushButton>(w, 3), Qt::LeftButton); },
         ERR_FILE_SKIPPED},
        {"Cancel clicked", [](QWidget* w) { QTest::mouseClick(control<QPushButton>(w, 2), Qt::LeftButton); },
         ERR_USER_BREAK},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, ERR_USER_BREAK},
        {"window manager close", [](QWidget* w) { w->close(); }, ERR_USER_BREAK},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so the empty file list checked below speaks for this stop
        // alone.
        PlayerOnPort p(sim::PlayerKind::y35);
        const std::string path = source("to stop.bin", 6);
        bool acted = false;
        use_script([&](Dialog& dialog, QWidget* window) {
            // Waits until the bar shows 30, so that the stop lands in the middle of a copy, and
            // acts in one round only. The flag is set before the act, so a round run from inside
            // it could not act again.
            if (acted || window == nullptr || dialog.controls().front().position < 30) return;
            acted = true;
            c.act(window);
        });
        EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, path.c_str(), nullptr), c.result);
        EXPECT_TRUE(acted);
        // The worker was stopped, not left running: the map is as it was.
        EXPECT_TRUE(p.files().empty());
        EXPECT_EQ(shown_window(120), nullptr) << "the window is gone with the dialog";
    }
}

TEST_F(WindowDialogs, TabMovesBetweenTheButtonsAndEnterPressesTheFocusedOne) {
    PlayerOnPort p(sim::PlayerKind::y25);
    const std::string path = source("tab.bin", 8);
    // Puts a file on the player first, without the script, so that there is something to copy
    // back.
    ASSERT_EQ(p.copy_to(path), ERR_NONE);
    std::vector<QString> focus;
    bool done = false;
    use_script([&](Dialog& dialog, QWidget* window) {
        if (done || window == nullptr || dialog.controls().front().position < 20) return;
        done = true;
        // Qt reports a focus widget only for the active window, so the window is made active
        // before the focus is set and read.
        QApplication::setActiveWindow(window);
        control<QPushButton>(window, 2)->setFocus();
        focus.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        // From Cancel (control_2) Tab goes to Skip (control_3) and a second Tab returns to Cancel.
        // Enter then presses Cancel, which is why the copy ends with the user's break.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    const std::string back = temp_file("tab back.bin");
    // This call is expected to give only the low 16 bits of the error code, unlike the copy to the
    // player, which is compared with the full value.
    EXPECT_EQ(Y25_CopyFileFromKESTA(nullptr, p.device, 0, back.c_str()), ERR_USER_BREAK & 0xFFFF);
    EXPECT_EQ(focus, (std::vector<QString>{"control_2", "control_3", "control_2"}));
}

TEST_F(WindowDialogs, MessageBoxesAreQtMessageBoxesAnsweredOk) {
    struct BoxCase {
        const char* name;
        std::function<void(QMessageBox*)> answer;
    };
    // The box has a single answer, so Escape and closing it give id_ok just as the click does.
    const BoxCase cases[] = {
        {"OK clicked", [](QMessageBox* box) { QTest::mouseClick(box->findChild<QPushButton*>("control_1"), Qt::LeftButton); }},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"window manager close", [](QMessageBox* box) { box->close(); }},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, text, button;
        int rounds = 0;
        const auto backend = use_script([&](Dialog&, QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            button = box->findChild<QPushButton*>("control_1")->text();
            // Only the first round answers. A box that stayed open would run more rounds, and the
            // count below would pass 1.
            if (rounds++ == 0) c.answer(box);
        });
        EXPECT_EQ(platform::dialog::message_box(*backend, "Not connected to the player!\nTry again.", "Warning"),
                  platform::window::id_ok);
        EXPECT_EQ(title, QStringLiteral("Warning"));
        EXPECT_EQ(text, QStringLiteral("Not connected to the player!\nTry again."));
        EXPECT_EQ(button, QStringLiteral("OK"));
        EXPECT_EQ(rounds, 1) << "one answer ends the box";
    }
}

// A copy's worker warns while its dialog is up: the box is shown by the
// dialog's thread, and the worker waits for the answer.
TEST_F(WindowDialogs, AWorkersMessageBoxIsShownByTheDialogsThread) {
    // Declared before the script that captures it by reference, and assigned before the outer box
    // opens, so the worker finds it set.
    std::shared_ptr<platform::dialog::Backend> backend;
    std::thread worker;
    // 0 means not answered yet. It is atomic because the worker writes it while the timer reads it
    // on the dialog's thread.
    std::atomic<int> worker_answer = 0;
    QString worker_box_text;
    std::unique_ptr<QTimer> watch;
    backend = use_script([&](Dialog&, QWidget* outer) {
        // The script runs every round, but worker and timer may start only once: assigning to a
        // std::thread that is still joinable ends the program. The timer's pointer serves as the
        // flag.
        if (watch != nullptr) return;
        worker = std::thread([&] {
            worker_answer = platform::dialog::message_box(*backend, "Not connected to the player!", "Warning");
        });
        // On the dialog's thread: answer the worker's box once it shows, then the outer one.
        watch = std::make_unique<QTimer>();
        // The timer belongs to the dialog's thread, so this runs there. `outer` is captured by
        // value because it is the script's parameter and gone when the script returns; the rest
        // are the test's locals.
        QObject::connect(watch.get(), &QTimer::timeout, [&, outer] {
            // The outer box is answered only after the worker has its answer, since the worker's
            // box needs the thread that is running the outer one.
            if (worker_answer != 0) {
                watch->stop();
                QTest::mouseClick(outer->findChild<QPushButton*>("control_1"), Qt::LeftButton);
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The active modal widget can also be the outer box, so the object name tells the
            // worker's box apart.
            if (box == nullptr || box->objectName() != QStringLiteral("off_thread_box")) return;
            worker_box_text = box->windowTitle() + ": " + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        watch->start(5);
    });
    EXPECT_EQ(platform::dialog::message_box(*backend, "Copy running", "Kesta"), platform::window::id_ok);
    // Joined before the results are read, and before the thread object is destroyed, which would
    // end the program if it were still joinable.
    worker.join();
    watch.reset();
    EXPECT_EQ(worker_answer, platform::window::id_ok);
    EXPECT_EQ(worker_box_text, QStringLiteral("Warning: Not connected to the player!"));
}

TEST_F(WindowDialogs, AHostsOwnApplicationHoldsTheDialogAndOutlivesIt) {
    PlayerOnPort p(sim::PlayerKind::y35);
    const std::string path = source("inside host.bin", 2);
    const QApplication* seen = nullptr;
    use_script([&](Dialog&, QWidget*) { seen = qApp; });
    {
        // QApplication keeps references to argc and argv, so they are declared before it and
        // outlive it.
        int argc = 1;
        char name[] = "host";
        char* argv[] = {name, nullptr};
        QApplication host(argc, argv);
        EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, path.c_str(), nullptr), 0);
        EXPECT_EQ(seen, &host);
        EXPECT_EQ(QCoreApplication::instance(), &host);
    }
    // Without a host application one is made for the dialog and gone after it.
    seen = nullptr;
    EXPECT_EQ(Y25_CopyFileToKESTA(nullptr, p.device, path.c_str(), "second.bin"), 1);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
}  // namespace copy_tests
