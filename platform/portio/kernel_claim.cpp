#include "portio/kernel_claim.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace platform {

std::shared_ptr<KernelClaim> KernelClaim::start(std::shared_ptr<PpdevIo> io, int fd) {
    auto claim = std::make_shared<KernelClaim>(std::move(io), fd);
    // The thread is born with every signal blocked, so the host program's
    // signals keep going to its own threads and never cut the claim short.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread([claim] { claim->run(); }).detach();
    } catch (const std::system_error&) {
        claim->finish(EAGAIN);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return claim;
}

void KernelClaim::run() {
    const int result = io_->ioctl(fd_, PPCLAIM, nullptr);
    finish(result == 0 ? 0 : errno);
}

void KernelClaim::finish(int error) {
    const std::lock_guard hold(lock_);
    done_ = true;
    error_ = error;
    if (abandoned_) {
        if (error == 0) io_->ioctl(fd_, PPRELEASE, nullptr);
        io_->close(fd_);  // which also drops the device's lock
    }
    answered_.notify_all();
}

bool KernelClaim::wait(std::chrono::milliseconds limit) {
    std::unique_lock hold(lock_);
    return answered_.wait_for(hold, limit, [this] { return done_; });
}

bool KernelClaim::finished() {
    const std::lock_guard hold(lock_);
    return done_;
}

int KernelClaim::error() {
    const std::lock_guard hold(lock_);
    return error_;
}

bool KernelClaim::abandon() {
    const std::lock_guard hold(lock_);
    if (done_) return false;
    abandoned_ = true;
    return true;
}

}  // namespace platform
