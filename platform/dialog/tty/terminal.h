#pragma once
// The one terminal that every tty dialog of the process draws on. The first
// dialog shown opens /dev/tty, switches it to raw input (no echo, no line
// editing, no signals from Ctrl-C: that key cancels the dialog), the
// alternate screen and a hidden cursor; when the last dialog is gone all of it
// is put back, and a SIGTERM, SIGHUP or SIGQUIT meanwhile puts it back before
// the process ends. Dialogs stack: a message box shown over a dialog (from
// any thread) is drawn above it and takes the keys until it closes.

#include "dialog/tty/tty_layout.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dialog {

class Terminal {
public:
    // The terminal, opened by the first holder; null when there is none.
    static std::shared_ptr<Terminal> acquire();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int fd() const { return fd_; }
    ScreenSize size() const;

    // A layer is one dialog's picture: escape sequences and text that draw
    // it at absolute places. Layers are drawn in the order they were added.
    using Layer = const void*;
    void add(Layer layer);
    void remove(Layer layer);
    bool is_top(Layer layer) const;
    // Stores the layer's picture and draws the whole screen again.
    void draw(Layer layer, std::string picture);

private:
    Terminal() = default;
    void redraw();
    void write_all(const std::string& bytes) const;

    int fd_ = -1;
    mutable std::mutex lock_;
    std::vector<std::pair<Layer, std::string>> layers_;
};

}  // namespace platform::dialog
