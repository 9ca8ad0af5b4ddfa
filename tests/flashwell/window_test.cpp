// The program's main dialog as a real window on Qt's offscreen platform,
// against the emulated player on a virtual clock: what identification shows
// (figures, model box, the flash-chip picture, the icon, the hidden count),
// the model box and Start with its question, the progress, a close refused
// while the test runs, and the window menu, F1 and the About box.
#include "flashwell_media.h"
#include "main_dialog.h"
#include "resources.h"
#include "shown_windows.h"
#include "texts.h"

#include "dialog/message_box.h"
#include "dialog/window_backend.h"
#include "offscreen_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace flashwell_testing {
namespace {

using kesta_testing::control;
using kesta_testing::shown_window;
using platform::dialog::Dialog;

constexpr std::uint16_t base = 0x378;
// Enough blocks to cross a map page; the untested rest counts as good.
constexpr int short_run = 24;

using Script = std::function<void(Dialog&, QWidget*)>;

// The labels of a window that show a picture (the picture controls).
std::vector<QLabel*> pictures_of(QWidget* window) {
    std::vector<QLabel*> found;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) found.push_back(label);
    }
    return found;
}

// The pixel of a drawing shown `step` times enlarged and centred in its label.
QRgb drawn_pixel(const QLabel* label, int x, int y) {
    const QImage image = label->pixmap().toImage();
    const int step = image.width() / 16;
    return image.pixel(x * step + step / 2, y * step + step / 2);
}

bool draws_hangul(const QFont& font) {
    return QFontDatabase::writingSystems(QFontInfo(font).family()).contains(QFontDatabase::Korean);
}

// Answers every message box with OK, noting its text.
void answer_box(QWidget* window, std::vector<QString>& boxes) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    boxes.push_back(box->text());
    QTest::mouseClick(control<QPushButton>(box, platform::window::id_ok), Qt::LeftButton);
}

class FlashwellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = testing_support::why_no_offscreen_windows();
        if (!why.empty()) GTEST_SKIP() << "no windows: " << why;
    }

    // Runs the main dialog as a window; the script sees each dialog it
    // shows (the main one, its message boxes, the About box) with its window
    // after every round of messages. True when the device is still open
    // after the dialog closed.
    bool run(const Script& script, flashwell::ProgramOptions options = {.port_index = 1, .test_blocks = short_run}) {
        std::string why;
        auto backend = platform::dialog::WindowBackend::load(why, [&script](Dialog& dialog) {
            script(dialog, shown_window(dialog.layout().id));
        });
        flashwell::MainDialog dialog(*backend, options);
        dialog.run();
        return dialog.device() != nullptr;
    }

    SimMachine machine{bare_machine};
};

TEST_F(FlashwellWindow, IdentificationShowsTheFiguresTheModelThePictureAndTheIcon) {
    machine.attach_player(base, small_block_media());
    bool looked = false;
    run([&](Dialog& dialog, QWidget* window) {
        if (dialog.layout().id != flashwell::main_dialog_id || looked) return;
        looked = true;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Kesta Flashwell 1.0 (for Y25 / Y35)"));
        const std::pair<int, const char*> texts[] = {
            {flashwell::id_port, "0x0378"},         {flashwell::id_make_code, "0x98e6"},
            {flashwell::id_block_size, "8192"},     {flashwell::id_total_size, "33546240"},
            {flashwell::id_free_size, "33529856"},  {flashwell::id_bad_count, "2"},
        };
        for (const auto& [id, text] : texts) EXPECT_EQ(control<QLabel>(window, id)->text(), text) << id;
        EXPECT_TRUE(control<QLabel>(window, flashwell::id_bad_count)->isHidden());
        EXPECT_FALSE(control<QLabel>(window, flashwell::id_make_code)->isHidden());
        EXPECT_TRUE(control<QPushButton>(window, flashwell::id_start)->isEnabled());

        auto* model = control<QComboBox>(window, flashwell::id_model);
        ASSERT_EQ(model->count(), 2);
        EXPECT_EQ(model->itemText(0), QStringLiteral("Y25"));
        EXPECT_EQ(model->itemText(1), QStringLiteral("Y35"));
        EXPECT_EQ(model->currentIndex(), 0);
        // The closed box, not the 45 units of its open list, sits above the progress bar.
        EXPECT_LT(model->geometry().bottom(), control<QProgressBar>(window, flashwell::id_progress)->y());

        // The flash-chip picture, drawn from the program's data: the pin-1 dot and the label's lettering.
        const std::vector<QLabel*> pictures = pictures_of(window);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_GE(pictures[0]->pixmap().width(), 16);
        EXPECT_EQ(pictures[0]->pixmap().height(), pictures[0]->pixmap().width() * 3);
        EXPECT_LE(pictures[0]->pixmap().height(), pictures[0]->height());
        EXPECT_GT(pictures[0]->x(), control<QPushButton>(window, flashwell::id_start)->geometry().right());
        EXPECT_EQ(drawn_pixel(pictures[0], 4, 4), 0xFFF2F2F2u);
        EXPECT_EQ(drawn_pixel(pictures[0], 4, 21), 0xFFE4C234u);
        const QImage icon = window->windowIcon().pixmap(16, 16).toImage();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixel(4, 4), 0xFFF2F2F2u);
        window->close();
    });
    EXPECT_TRUE(looked);
}

TEST_F(FlashwellWindow, AFailedIdentificationShowsItsMessageThenNoneAndADisabledStart) {
    machine.attach_player(base, small_block_media());
    std::vector<QString> boxes;
    QString port;
    bool start_enabled = true;
    run(
        [&](Dialog& dialog, QWidget* window) {
            if (dialog.layout().id == platform::dialog::message_box_id) return answer_box(window, boxes);
            port = control<QLabel>(window, flashwell::id_port)->text();
            start_enabled = control<QPushButton>(window, flashwell::id_start)->isEnabled();
            window->close();
        },
        {.port_index = std::nullopt});
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("Port data load fail!!!")});
    EXPECT_EQ(port, QStringLiteral("<None>"));
    EXPECT_FALSE(start_enabled);
}

// The user: Y35 chosen with the keyboard, Start clicked and the question
// answered, a close tried while the test runs, and the window closed once it
// has ended. A timer acts for the user (the test may end between two
// messages), never while a box is up.
TEST_F(FlashwellWindow, StartAsksRunsWithProgressRefusesACloseAndShowsFreshFigures) {
    sim::Y25Player& player = machine.attach_player(base, small_block_media());
    std::vector<QString> boxes;
    std::vector<int> bar_values;
    QString chosen, current, block_size, total, free;
    bool model_enabled_during = true, start_enabled_during = true, shown_after_refusal = false;
    int stage = 0;
    std::unique_ptr<QTimer> user;
    run([&](Dialog& dialog, QWidget* window) {
        if (dialog.layout().id == platform::dialog::message_box_id) return answer_box(window, boxes);
        bar_values.push_back(control<QProgressBar>(window, flashwell::id_progress)->value());
        if (user != nullptr) return;
        user = std::make_unique<QTimer>();
        QObject::connect(user.get(), &QTimer::timeout, [&, window] {
            if (QApplication::activeModalWidget() != window) return;
            auto* model = control<QComboBox>(window, flashwell::id_model);
            auto* start = control<QPushButton>(window, flashwell::id_start);
            switch (stage++) {
                case 0:
                    model->setFocus();
                    QTest::keyClick(model, Qt::Key_Down);
                    chosen = model->currentText();
                    QTest::mouseClick(start, Qt::LeftButton);
                    model_enabled_during = model->isEnabled();
                    start_enabled_during = start->isEnabled();
                    // Still running: its end is a message this thread has not yet taken.
                    window->close();
                    shown_after_refusal = window->isVisible();
                    break;
                case 1:
                    if (!start->isEnabled()) --stage;
                    break;
                default:
                    current = control<QLabel>(window, flashwell::id_current)->text();
                    block_size = control<QLabel>(window, flashwell::id_block_size)->text();
                    total = control<QLabel>(window, flashwell::id_total_size)->text();
                    free = control<QLabel>(window, flashwell::id_free_size)->text();
                    user->stop();
                    window->close();
                    break;
            }
        });
        user->start(2);
    });
    user.reset();
    EXPECT_EQ(chosen, QStringLiteral("Y35"));
    const std::vector<QString> expected_boxes = {QString::fromUtf8(flashwell::erase_question),
                                                 QString::fromUtf8(flashwell::test_running)};
    EXPECT_EQ(boxes, expected_boxes);
    EXPECT_FALSE(model_enabled_during);
    EXPECT_FALSE(start_enabled_during);
    EXPECT_TRUE(shown_after_refusal);
    // The bar followed the test, block by block, to its end.
    EXPECT_TRUE(std::is_sorted(bar_values.begin(), bar_values.end()));
    EXPECT_TRUE(std::any_of(bar_values.begin(), bar_values.end(), [](int v) { return v > 0 && v < short_run; }));
    EXPECT_EQ(bar_values.back(), 4095);
    EXPECT_EQ(current, QStringLiteral("4095(4096)"));
    // Y35's geometry, taken at Start: 32-page blocks and the FBLWWS letters.
    EXPECT_EQ(block_size, QStringLiteral("16384"));
    EXPECT_EQ(total, QStringLiteral("67092480"));
    EXPECT_EQ(free, QStringLiteral("66994176"));
    for (const std::uint16_t block : {std::uint16_t{0}, std::uint16_t{1}}) {
        const std::vector<std::uint8_t> map = flash_block(player, block);
        EXPECT_EQ(std::string(map.begin(), map.begin() + 6), "FBLWWS") << block;
        EXPECT_EQ(map[512], 0xEC) << block;
        EXPECT_EQ(map[513], 0x73) << block;
    }
}

struct AboutSeen {
    QString title, text, button;
    bool hangul_font = false;
    bool icon_drawn = false;
};

TEST_F(FlashwellWindow, TheWindowMenuAndF1OpenTheAboutBoxAndTheMenusCloseClosesTheDevice) {
    machine.attach_player(base, small_block_media());
    QStringList menu_entries;
    std::vector<AboutSeen> abouts;
    bool acted = false;
    const bool open_after = run([&](Dialog& dialog, QWidget* window) {
        if (dialog.layout().id == flashwell::about_dialog_id) {
            AboutSeen& seen = abouts.emplace_back();
            seen.title = window->windowTitle();
            for (const QLabel* label : window->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) seen.text = label->text();
            }
            seen.button = control<QPushButton>(window, platform::window::id_ok)->text();
            seen.hangul_font = draws_hangul(window->font());
            const std::vector<QLabel*> pictures = pictures_of(window);
            seen.icon_drawn = pictures.size() == 1 && drawn_pixel(pictures[0], 4, 4) == 0xFFF2F2F2u;
            // The first is answered with its button, the second with Escape.
            if (abouts.size() == 1) {
                QTest::mouseClick(control<QPushButton>(window, platform::window::id_ok), Qt::LeftButton);
            } else {
                QTest::keyClick(window, Qt::Key_Escape);
            }
            return;
        }
        if (dialog.layout().id != flashwell::main_dialog_id || acted) return;
        acted = true;
        // A context menu asked for over a label (as the right button asks
        // for one) is the window menu; its entry opens the About box.
        QLabel* label = control<QLabel>(window, flashwell::id_total_size);
        const QPoint inside(2, 2);
        QContextMenuEvent ask(QContextMenuEvent::Mouse, inside, label->mapToGlobal(inside));
        QApplication::sendEvent(label, &ask);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            ADD_FAILURE() << "no window menu";
            window->close();
            return;
        }
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) menu_entries << action->text();
        }
        QTest::keyClick(menu, Qt::Key_A);
        // F1 asks for help: the About box again. Keys reach the active
        // window, as a desktop makes the one a person works in.
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_F1);
        QApplication::setActiveWindow(window);
        // Alt+Space opens the same menu; its Close closes the dialog and the device.
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            ADD_FAILURE() << "no window menu from Alt+Space";
            window->close();
            return;
        }
        QTest::keyClick(menu, Qt::Key_C);
    });
    EXPECT_TRUE(acted);
    EXPECT_EQ(menu_entries, (QStringList{QStringLiteral("&Close"), QStringLiteral("Flashwell 정보(&A)...")}));
    ASSERT_EQ(abouts.size(), 2u);
    for (const AboutSeen& seen : abouts) {
        EXPECT_EQ(seen.title, QStringLiteral("Flashwell About"));
        EXPECT_EQ(seen.text, QStringLiteral("Kesta Flashwell Version 1.0"));
        EXPECT_EQ(seen.button, QStringLiteral("OK"));
        EXPECT_TRUE(seen.hangul_font) << "the About box's Korean face stands in with a Hangul face";
        EXPECT_TRUE(seen.icon_drawn);
    }
    EXPECT_FALSE(open_after);
}

}  // namespace
}  // namespace flashwell_testing
