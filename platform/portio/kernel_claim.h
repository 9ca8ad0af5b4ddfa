#pragma once
// ppdev's PPCLAIM on a thread of its own. The kernel's claim sleeps for as
// long as another driver holds the port (the printer driver through a long
// job, another program through /dev/parportN) and only a signal wakes it
// early, so the caller waits for it a bounded time and, past that, leaves
// it to finish on its own thread.

#include "portio/ppdev_bus.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

class KernelClaim {
public:
    // Starts the claim on `fd`. A thread that cannot be made gives a claim
    // that has failed with EAGAIN.
    static std::shared_ptr<KernelClaim> start(std::shared_ptr<PpdevIo> io, int fd);

    // Waits up to `limit` for the kernel's answer; true when it came.
    bool wait(std::chrono::milliseconds limit);
    bool finished();
    // 0 once the port is claimed, else the claim's errno; meaningful once
    // finished.
    int error();

    // The bus goes while the claim still sleeps: the descriptor becomes the
    // claim's, which gives the port back and closes it when the kernel
    // answers. False when the answer is in already: the caller keeps the
    // descriptor and what it claimed.
    bool abandon();

    KernelClaim(std::shared_ptr<PpdevIo> io, int fd) : io_(std::move(io)), fd_(fd) {}

private:
    void run();
    void finish(int error);

    std::shared_ptr<PpdevIo> io_;
    int fd_;
    std::mutex lock_;
    std::condition_variable answered_;
    bool done_ = false;
    bool abandoned_ = false;
    int error_ = 0;
};

}  // namespace platform
