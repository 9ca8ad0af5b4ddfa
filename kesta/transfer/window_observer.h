#pragma once
// A transfer reporting to a window: messages are sent to it, warnings go to a
// message box of the process's dialog backend.

#include "transfer/transfer_job.h"
#include "window/window.h"

namespace kesta::transfer {

// The warning of a transfer that has no owner window to show it.
void warn_in_message_box(const char* text, const char* caption);

class WindowObserver final : public TransferObserver {
public:
    explicit WindowObserver(platform::window::Handle window) : window_(window) {}

    void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void warn(const char* text, const char* caption) override { warn_in_message_box(text, caption); }

private:
    platform::window::Handle window_;
};

}  // namespace kesta::transfer
