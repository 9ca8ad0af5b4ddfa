/* The exports of libKestaLib: one ODBC data source, one query at a time, each
   row handed out as one line of text with "*hah*" after every column. */
#ifndef KESTALIB_KESTALIB_H
#define KESTALIB_KESTALIB_H

#ifdef __cplusplus
extern "C" {
#endif

#define KESTALIB_API __attribute__((visibility("default")))

/* The modes of Fetch. */
enum { KESTALIB_FETCH_NEXT = 1, KESTALIB_FETCH_FIRST = 2, KESTALIB_FETCH_LAST = 3, KESTALIB_FETCH_PRIOR = 4 };

/* Connects to the configured data source; 1 when connected, 0 otherwise. */
KESTALIB_API int DoConnect(void);
/* Closes the connection; a later DoConnect opens a new one. */
KESTALIB_API void DisConnect(void);
/* Runs a statement; returns_rows non-zero walks its rows and keeps the current
   one as the result. 1 on success, 0 on failure. */
KESTALIB_API int ExecuteCmds(const char* statement, int returns_rows);
/* Moves the current row and runs the last statement again. */
KESTALIB_API void Fetch(unsigned short mode);
/* The current row's text; valid until the next call into the library. */
KESTALIB_API const char* GetResult(void);
/* Goes back to the first row without running anything. */
KESTALIB_API void EndQuery(void);

#ifdef __cplusplus
}
#endif

#endif
