// The wait cursor that is shown while a statement runs. A library on Linux
// owns no window and no pointer to change, so showing and restoring do
// nothing; this is the one place a host-specific cursor would go.
#pragma once

namespace kestalib {

class WaitCursor {
public:
    WaitCursor() {}   // show the wait cursor
    ~WaitCursor() {}  // restore the cursor the caller had
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kestalib
