/*
 * Opens and restores the controlling terminal and paints stacked dialogs on it. acquire hands its
 * callers one shared Terminal, remembered here only by a weak pointer so that the last holder's
 * release runs the destructor. Each layer keeps its latest picture as a string; a change repaints
 * the screen from all of them, bottom first. holder_lock guards the opening, lock_ the layers, and
 * plain globals hold what the signal handler needs.
 */
#include "dialog/tty/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::dialog {
namespace {

constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr char leave_sequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr int restoring_signals[] = {SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler needs to put the terminal back: plain values only.
int restore_fd = -1;
termios restore_mode{};
struct sigaction previous_actions[std::size(restoring_signals)];

// Also runs inside a signal handler, so it sticks to write and tcsetattr, with no locks or
// allocation.
void restore_terminal(int fd) {
    if (::write(fd, leave_sequence, sizeof leave_sequence - 1) < 0) {
        // The terminal is gone; there is nothing left to put back.
    }
    ::tcsetattr(fd, TCSANOW, &restore_mode);
}

void on_fatal_signal(int signal_number) {
    // The screen is put back first; with the default action restored, raising the signal again
    // then ends the process by that same signal.
    if (restore_fd >= 0) restore_terminal(restore_fd);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

std::mutex holder_lock;
std::weak_ptr<Terminal> holder;

}  // namespace

std::shared_ptr<Terminal> Terminal::acquire() {
    const std::lock_guard guard(holder_lock);
    if (std::shared_ptr<Terminal> open = holder.lock()) return open;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto terminal = std::shared_ptr<Terminal>(new Terminal);
    terminal->fd_ = fd;
    // The mode is saved before restore_fd is set, and both before the handlers are installed, so
    // that the handler finds a filled mode.
    restore_mode = mode;
    restore_fd = fd;
    struct sigaction action{};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(restoring_signals); ++i) {
        ::sigaction(restoring_signals[i], &action, &previous_actions[i]);
    }
    termios raw = mode;
    // Without ISIG Ctrl-C arrives as byte 0x03, and without ICRNL Enter stays '\r'; decode_keys
    // turns both into keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
    terminal->write_all(enter_sequence);
    holder = terminal;
    return terminal;
}

Terminal::~Terminal() {
    restore_terminal(fd_);
    for (std::size_t i = 0; i < std::size(restoring_signals); ++i) {
        ::sigaction(restoring_signals[i], &previous_actions[i], nullptr);
    }
    restore_fd = -1;
    ::close(fd_);
}

ScreenSize Terminal::size() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return {24, 80};
    return {size.ws_row, size.ws_col};
}

void Terminal::add(Layer layer) {
    const std::lock_guard guard(lock_);
    layers_.emplace_back(layer, std::string());
}

void Terminal::remove(Layer layer) {
    const std::lock_guard guard(lock_);
    std::erase_if(layers_, [layer](const auto& entry) { return entry.first == layer; });
    redraw();
}

bool Terminal::is_top(Layer layer) const {
    const std::lock_guard guard(lock_);
    return !layers_.empty() && layers_.back().first == layer;
}

void Terminal::draw(Layer layer, std::string picture) {
    // The lock stays held through the write, so pictures from dialogs on two threads do not mix.
    const std::lock_guard guard(lock_);
    for (auto& entry : layers_) {
        if (entry.first == layer) entry.second = std::move(picture);
    }
    redraw();
}

// The caller must hold lock_; it is not taken here because one thread cannot lock a std::mutex
// twice.
void Terminal::redraw() {
    std::string screen = "\x1b[0m\x1b[H\x1b[2J";
    for (const auto& entry : layers_) screen += entry.second;
    write_all(screen);
}

void Terminal::write_all(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The descriptor is non-blocking, so a full terminal buffer gives EAGAIN or a partial
        // write; the rest is sent after a short pause. Other failures drop it.
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            ::usleep(1000);
        } else {
            return;
        }
    }
}

}  // namespace platform::dialog
