// ODBC takes input strings through non-const pointers and never writes them.
#pragma once

#include <sql.h>

namespace kestalib {

inline SQLCHAR* odbc_text(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

}  // namespace kestalib
