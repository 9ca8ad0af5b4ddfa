#pragma once
// The toolkit's application object for the time a dialog is shown. A host
// that runs one already gets its dialogs inside it (on that application's
// thread only: widgets live on one thread); a host without one (the kesta
// tool) gets one made for the dialog and torn down after it.

#include "display_probe.h"

#include <QApplication>

#include <memory>
#include <vector>

namespace kesta_window {

class ApplicationLease {
public:
    explicit ApplicationLease(const PlatformChoice& platform);
    ~ApplicationLease();
    ApplicationLease(const ApplicationLease&) = delete;
    ApplicationLease& operator=(const ApplicationLease&) = delete;

    // False on a thread that cannot show widgets: another thread's
    // application, or one without widgets.
    bool usable() const { return usable_; }

private:
    // The application keeps pointers to its arguments for its whole life.
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::unique_ptr<QApplication> own_;
    bool usable_ = false;
};

}  // namespace kesta_window
