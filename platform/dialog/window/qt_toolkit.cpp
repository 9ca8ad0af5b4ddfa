// The window plugin's entry: a WindowToolkit that runs each dialog in the
// toolkit's event loop, with a socket notifier on the dialog's message queue
// so workers' messages run on the dialog's thread between the window's
// events.
#include "application_lease.h"
#include "dialog/message_box.h"
#include "dialog_window.h"
#include "message_box_window.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace kesta_window {
namespace {

using platform::dialog::OffThreadBox;
using platform::dialog::ShownDialog;

class QtToolkit final : public platform::dialog::WindowToolkit {
public:
    explicit QtToolkit(PlatformChoice platform) : platform_(std::move(platform)) {}

    bool run(ShownDialog& dialog) override {
        if (dialog.ended()) return true;
        const ApplicationLease application(platform_);
        if (!application.usable()) return false;
        const RunningDialog running(running_);
        QEventLoop loop;
        std::unique_ptr<ToolkitWindow> window;
        const auto settle = [&] {
            if (dialog.ended()) {
                loop.quit();
                return;
            }
            if (window != nullptr) window->sync();
        };
        const auto round = [&] {
            dialog.dispatch();
            settle();
            if (dialog.ended()) return;
            dialog.round_done();
            settle();
        };
        window = make_toolkit_window(dialog, settle);
        QSocketNotifier messages(dialog.wake_fd(), QSocketNotifier::Read);
        QObject::connect(&messages, &QSocketNotifier::activated, &loop, round);
        window->widget().show();
        // The first round: a script sees the dialog as it is first shown.
        round();
        if (!dialog.ended()) loop.exec();
        messages.setEnabled(false);
        window->widget().hide();
        return true;
    }

    OffThreadBox message_box_off_thread(const std::string& text, const std::string& caption) override {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr || application->thread() == QThread::currentThread()) return OffThreadBox::not_needed;
        // Only while one of our dialogs runs is that thread sure to take the
        // call: otherwise it may be busy, or waiting for this very thread.
        if (running_.load() == 0) return OffThreadBox::nowhere;
        const bool shown = QMetaObject::invokeMethod(
            application,
            [&text, &caption] {
                QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                                QMessageBox::Ok);
                box.setObjectName(QStringLiteral("off_thread_box"));
                box.setTextFormat(Qt::PlainText);
                box.exec();
            },
            Qt::BlockingQueuedConnection);
        return shown ? OffThreadBox::answered : OffThreadBox::nowhere;
    }

private:
    // Counts the dialogs running on the application's thread.
    struct RunningDialog {
        explicit RunningDialog(std::atomic<int>& count) : count_(count) { ++count_; }
        ~RunningDialog() { --count_; }
        std::atomic<int>& count_;
    };

    PlatformChoice platform_;
    std::atomic<int> running_ = 0;
};

void tell(char* why, std::size_t size, const std::string& text) {
    if (why != nullptr && size > 0) std::snprintf(why, size, "%s", text.c_str());
}

}  // namespace

QString control_name(int id) { return QStringLiteral("control_%1").arg(id); }

std::unique_ptr<ToolkitWindow> make_toolkit_window(ShownDialog& dialog, std::function<void()> settle) {
    if (dialog.layout().id == platform::dialog::message_box_id) {
        return std::make_unique<MessageBoxWindow>(dialog, std::move(settle));
    }
    return std::make_unique<DialogWindow>(dialog, std::move(settle));
}

}  // namespace kesta_window

extern "C" __attribute__((visibility("default"))) platform::dialog::WindowToolkit* kesta_window_toolkit(
    int version, char* why, std::size_t why_size) {
    try {
        if (version != platform::dialog::window_plugin_version) {
            kesta_window::tell(why, why_size, "built for another version of the library");
            return nullptr;
        }
        std::string reason;
        std::optional<kesta_window::PlatformChoice> platform = kesta_window::choose_platform(reason);
        if (!platform) {
            kesta_window::tell(why, why_size, reason);
            return nullptr;
        }
        return new kesta_window::QtToolkit(std::move(*platform));
    } catch (const std::exception& error) {
        kesta_window::tell(why, why_size, error.what());
        return nullptr;
    }
}
