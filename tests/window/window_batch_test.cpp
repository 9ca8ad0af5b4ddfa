// The docking station's batch dialogs (103, 104) as real windows: the same
// stop cases the headless backend runs, acted out through the dialog and
// through the widgets, the widgets following the worker, and the batch's
// message boxes answered, all on Qt's offscreen platform against the
// emulated station.
#include "../legacy/batch_stop_cases.h"
#include "dialog/window_backend.h"
#include "offscreen_windows.h"
#include "shown_windows.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace legacy_tests {
namespace {

using kesta_testing::control;
using kesta_testing::shown_window;

std::shared_ptr<platform::dialog::Backend> window_backend(DialogScript script) {
    std::string why;
    return platform::dialog::WindowBackend::load(why, std::move(script));
}

// A host application around each test, so that a timer can answer the boxes
// a worker shows: those go to the dialog's thread as Qt's own message boxes,
// which no dialog script sees. Each is recorded as the headless backend
// records its boxes, then answered OK.
class WindowBatch : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = testing_support::why_no_offscreen_windows();
        if (!why.empty()) GTEST_SKIP() << "no windows: " << why;
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        box_watch_.reset();
        application_.reset();
    }

    void answer_worker_boxes(Seen& seen) {
        box_watch_ = std::make_unique<QTimer>();
        QObject::connect(box_watch_.get(), &QTimer::timeout, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->objectName() != QStringLiteral("off_thread_box") || !box->isVisible()) return;
            seen.boxes.push_back((box->windowTitle() + ": " + box->text()).toStdString());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        box_watch_->start(2);
    }

    void on_windows(BatchStation& s) {
        s.show_dialogs_with(window_backend);
        answer_worker_boxes(s.seen);
    }

private:
    int argc_ = 1;
    char name_[5] = "host";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QTimer> box_watch_;
};

// The shown window of the running batch dialog.
QWidget* batch_window(Dialog& dialog) { return shown_window(dialog.layout().id); }

// A stop case of the shared table with its act done on the window instead.
BatchStopCase acted_on_window(const char* base, const char* name, std::function<void(QWidget*)> act) {
    for (BatchStopCase c : batch_stop_cases()) {
        if (std::string(c.name) != base) continue;
        c.name = name;
        c.act = [act](Dialog& dialog) {
            QWidget* window = batch_window(dialog);
            ASSERT_NE(window, nullptr);
            act(window);
        };
        return c;
    }
    ADD_FAILURE() << "no case " << base;
    return {};
}

TEST_F(WindowBatch, TheSharedStopCasesPassOnWindows) {
    for (const BatchStopCase& c : batch_stop_cases()) {
        SCOPED_TRACE(c.name);
        BatchStation s({}, {}, c.options);
        on_windows(s);
        run_batch_stop_case(s, c);
        EXPECT_EQ(shown_window(103), nullptr) << "the window is gone with the dialog";
    }
}

TEST_F(WindowBatch, ClicksKeysAndTheWindowManagerStopTheBatch) {
    const BatchStopCase cases[] = {
        acted_on_window("Skip pressed", "Skip clicked",
                        [](QWidget* w) { QTest::mouseClick(control<QPushButton>(w, 3), Qt::LeftButton); }),
        acted_on_window("Cancel pressed", "Cancel clicked",
                        [](QWidget* w) { QTest::mouseClick(control<QPushButton>(w, 2), Qt::LeftButton); }),
        acted_on_window("Escape", "Escape key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }),
        acted_on_window("closed by the window manager", "the window's close", [](QWidget* w) { w->close(); }),
    };
    for (const BatchStopCase& c : cases) {
        SCOPED_TRACE(c.name);
        BatchStation s({}, {}, c.options);
        on_windows(s);
        run_batch_stop_case(s, c);
    }
}

// What one round of a batch window showed against the dialog's own state.
struct WindowRounds {
    QString caption;
    std::vector<QString> file_lines;
    std::vector<int> batch_bar;
    std::vector<int> file_bar;
    bool widgets_match_state = true;
    bool long_line_seen = false;
    bool tooltips_right = true;

    void look(Dialog& dialog) {
        QWidget* window = batch_window(dialog);
        ASSERT_NE(window, nullptr);
        caption = window->windowTitle();
        const QLabel* file_label = control<QLabel>(window, batch_ids.file_text);
        const QString line = file_label->text();
        // Until the worker's first message the label holds the template's own
        // text; a slow worker (a loaded machine) leaves it there for a round.
        const bool worker_line = line.startsWith(QStringLiteral("Copy "));
        if (worker_line && (file_lines.empty() || file_lines.back() != line)) file_lines.push_back(line);
        // A line too long for its place is shown cut in the middle, whole in its tooltip.
        const bool too_long = file_label->fontMetrics().horizontalAdvance(line) > file_label->contentsRect().width();
        long_line_seen = long_line_seen || too_long;
        tooltips_right = tooltips_right && file_label->toolTip() == (too_long ? line : QString());
        batch_bar.push_back(control<QProgressBar>(window, batch_ids.batch_bar)->value());
        file_bar.push_back(control<QProgressBar>(window, batch_ids.file_bar)->value());
        for (const int id : {batch_ids.total, batch_ids.moved, batch_ids.file_text}) {
            widgets_match_state = widgets_match_state &&
                                  control<QLabel>(window, id)->text().toStdString() == text_of(dialog, id);
        }
        widgets_match_state = widgets_match_state &&
                              batch_bar.back() == position_of(dialog, batch_ids.batch_bar) &&
                              file_bar.back() == position_of(dialog, batch_ids.file_bar);
    }
};

TEST_F(WindowBatch, TheWindowsFollowTheWorkerBothWays) {
    BatchStation s;
    on_windows(s);
    const std::vector<std::string> sources = {s.pc_file("첫 노래 - 아주 긴 이름을 가진 노래 파일.mp3", 40000, 1),
                                              s.pc_file("second.bin", 3 * 32768, 2)};
    WindowRounds to;
    s.use_script([&](Dialog& dialog) { to.look(dialog); });
    ASSERT_EQ(s.put(sources), 1);
    EXPECT_EQ(to.caption, QStringLiteral("Copy To KESTA..."));
    EXPECT_EQ(to.file_lines.front().toStdString(), "Copy " + sources[0] + " to KESTA(1/2)....")
        << "the Korean name reaches the label whole";
    EXPECT_EQ(to.file_lines.back().toStdString(), "Copy " + sources[1] + " to KESTA(2/2)....");
    EXPECT_TRUE(to.widgets_match_state);
    EXPECT_TRUE(to.long_line_seen);
    EXPECT_TRUE(to.tooltips_right);
    EXPECT_TRUE(std::is_sorted(to.batch_bar.begin(), to.batch_bar.end()));
    EXPECT_EQ(to.batch_bar.back(), 100);
    EXPECT_GT(std::count_if(to.file_bar.begin(), to.file_bar.end(), [](int v) { return v > 0 && v < 100; }), 0)
        << "the file's bar is seen part-way";
    EXPECT_EQ(s.seen.totals.back(), "  Total: 135 Kb");

    const std::string back = s.folder("back");
    WindowRounds from;
    s.use_script([&](Dialog& dialog) { from.look(dialog); });
    ASSERT_EQ(s.get({0, 1}, back), 1);
    EXPECT_EQ(from.caption, QStringLiteral("Copy From KESTA..."));
    EXPECT_EQ(from.file_lines.back().toStdString(), "Copy " + back + "second.bin from KESTA(2/2)....");
    EXPECT_TRUE(from.widgets_match_state);
    EXPECT_TRUE(from.tooltips_right);
    EXPECT_TRUE(std::is_sorted(from.batch_bar.begin(), from.batch_bar.end()));
    EXPECT_EQ(from.batch_bar.back(), 100);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(read_file(back + std::filesystem::path(sources[i]).filename().string()), read_file(sources[i]));
    }
    EXPECT_EQ(s.check(), std::vector<std::string>{});
}

// The check's refusals come as message boxes on the caller's thread, before
// any batch window; answered, they leave the player as it was.
TEST_F(WindowBatch, TheChecksMessageBoxesAreAnswered) {
    BatchStation s;
    on_windows(s);
    const std::string missing = s.scratch.file("missing.txt");
    const std::string empty = s.pc_file("empty.txt", 0, 1);
    EXPECT_EQ(s.put({s.pc_file("small.txt", 100, 1), missing}), 0);
    EXPECT_EQ(s.put({empty}), 0);
    EXPECT_EQ(s.seen.boxes, (std::vector<std::string>{"Warning: " + missing + " File not found. Abort the Copy Process.",
                                                      "Warning: " + empty + " File Length is Zero. Abort the Copy Process."}));
    EXPECT_THAT(s.seen.dialogs, ::testing::Not(::testing::Contains(103)));
    EXPECT_TRUE(s.player_files().empty());
}

}  // namespace
}  // namespace legacy_tests
