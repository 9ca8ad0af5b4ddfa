/*
 * Borrows the process's application object when there is one, checking only whether this thread
 * can show widgets with it; otherwise builds one that lasts as long as the lease.
 */
#include "application_lease.h"

#include <QThread>

namespace kesta_window {

ApplicationLease::ApplicationLease(const PlatformChoice& platform) {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        usable_ = qobject_cast<QApplication*>(existing) != nullptr && existing->thread() == QThread::currentThread();
        return;
    }
    arguments_ = {"kesta"};
    if (!platform.platform.empty()) arguments_.insert(arguments_.end(), {"-platform", platform.platform});
    // Pointers are taken once arguments_ is complete, as a later insertion could move the strings.
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(arguments_.size());
    own_ = std::make_unique<QApplication>(argc_, argv_.data());
    // The dialog's end, not its last window's, ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    usable_ = true;
}

ApplicationLease::~ApplicationLease() = default;

}  // namespace kesta_window
