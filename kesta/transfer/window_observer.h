#pragma once
// A transfer reporting to a window: messages are sent to it, warnings go to a
// message box of the process's dialog backend.

#include "transfer/transfer_job.h"
#include "window/window.h"

#include <functional>

namespace kesta::transfer {

class WindowObserver final : public TransferObserver {
public:
    explicit WindowObserver(platform::window::Handle window, std::function<void(std::uint32_t)> on_total = {})
        : window_(window), on_total_(std::move(on_total)) {}

    void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void total_known(std::uint32_t total) override;
    void warn(const char* text, const char* caption) override;

    void retarget(platform::window::Handle window) { window_ = window; }

private:
    platform::window::Handle window_;
    std::function<void(std::uint32_t)> on_total_;
};

}  // namespace kesta::transfer
