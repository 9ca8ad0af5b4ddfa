// The six C exports over the library-wide query. Nothing throws across them:
// an exception (only running out of memory can raise one) counts as the call
// failing.

#include "kestalib/kestalib.h"
#include "query_state.h"

#include <exception>

namespace {

// Made when the library is loaded; its destructor disconnects at unload.
kestalib::QueryState state;

}  // namespace

extern "C" {

int DoConnect(void) {
    try {
        return state.connect() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void DisConnect(void) { state.disconnect(); }

int ExecuteCmds(const char* statement, int returns_rows) {
    try {
        return state.execute(statement, returns_rows != 0) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void Fetch(unsigned short mode) {
    try {
        state.fetch(mode);
    } catch (const std::exception&) {
        // Fetch reports nothing; the result is whatever the run left.
    }
}

const char* GetResult(void) { return state.result(); }

void EndQuery(void) { state.end_query(); }

}  // extern "C"
