#pragma once
// The FUSE side of the mount: libfuse's high-level operations, each handed to
// the PlayerFolder that the mount serves.

#define FUSE_USE_VERSION 31
#include <fuse.h>

const fuse_operations& player_folder_operations();

// Whether the process `pid` is being ended by a signal: its files are being
// closed on the way out, so what it wrote is not a finished file.
bool killed_while_closing(pid_t pid);
