#include "progress_bar.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

ProgressBar::ProgressBar(FlashDevice* device, std::string label)
    : device_(device), label_(std::move(label)), window_(kesta_ext_create_window(&ProgressBar::procedure, this)) {
    interrupted = 0;
    std::signal(SIGINT, on_interrupt);
}

ProgressBar::~ProgressBar() {
    std::signal(SIGINT, SIG_DFL);
    kesta_ext_destroy_window(window_);
    if (drawn_) std::fputc('\n', stderr);
}

intptr_t ProgressBar::procedure(void* context, KestaWindow*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    auto* self = static_cast<ProgressBar*>(context);
    if (message == TRANSFER_COMPLETE) {
        self->completion_ = static_cast<long>(static_cast<int32_t>(wparam));
    } else if (message == ProgressBar::message && lparam != 0) {
        // A Ctrl-C is the Cancel button of the copy: it stops before the next block.
        if (interrupted) Y25_Break(self->device_, ERR_USER_BREAK);
        self->draw(*reinterpret_cast<const TransferProgress*>(lparam));
    }
    return 0;
}

void ProgressBar::draw(const TransferProgress& progress) {
    constexpr int width = 30;
    const unsigned percent = progress.percent > 100 ? 100 : progress.percent;
    // Off a terminal only the finished bar is worth a line.
    if (isatty(STDERR_FILENO) == 0 && (percent < 100 || drawn_)) return;
    const int filled = static_cast<int>(percent * width / 100);
    std::fprintf(stderr, "\r%-28.28s [%.*s%*s] %3u%% %8u KB", label_.c_str(), filled,
                 "##############################", width - filled, "", percent, progress.done / 1000);
    std::fflush(stderr);
    drawn_ = true;
}
