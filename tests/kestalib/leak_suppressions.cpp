// The ODBC stack's own leaks, which LeakSanitizer sees in the sanitizer
// build. Compiled into each test program and visible from it, since the
// sanitizer runtime looks its hooks up in the program; programs the tests
// start get the same list through LSAN_OPTIONS.

#include "leak_suppressions.h"

namespace kestalib_testing {

const char* odbc_leak_suppressions() {
    // unixODBC loads libodbcinst while connecting and unloads it with its
    // cache of ini files still allocated; the PostgreSQL driver keeps parts
    // of statements that failed.
    return "leak:SQLConnect\n"
           "leak:psqlodbcw.so\n";
}

}  // namespace kestalib_testing

#if defined(__SANITIZE_ADDRESS__)

extern "C" {

// Full stacks: the drivers are built without frame pointers, and the
// suppressions name frames deep below the allocation.
__attribute__((visibility("default"))) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

__attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return kestalib_testing::odbc_leak_suppressions();
}

}  // extern "C"

#endif
