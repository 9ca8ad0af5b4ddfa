// Leaks of the ODBC stack itself, not of KestaLib, as LeakSanitizer
// suppressions: one "leak:PATTERN" per line.
#pragma once

namespace kestalib_testing {

const char* odbc_leak_suppressions();

}  // namespace kestalib_testing
