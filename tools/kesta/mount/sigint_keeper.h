#pragma once
// The family's copies take Ctrl-C for their Cancel while they run and leave
// SIGINT at its default afterwards; in the mount, SIGINT belongs to the
// mount's own handler (it unmounts), which this puts back.

#include <csignal>

class SigintKeeper {
public:
    SigintKeeper() { sigaction(SIGINT, nullptr, &saved_); }
    ~SigintKeeper() { sigaction(SIGINT, &saved_, nullptr); }
    SigintKeeper(const SigintKeeper&) = delete;
    SigintKeeper& operator=(const SigintKeeper&) = delete;

private:
    struct sigaction saved_ {};
};
