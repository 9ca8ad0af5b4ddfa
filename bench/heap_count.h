#pragma once
// What a stretch of the program holds on the C++ heap, at most. Linking
// heap_count.cpp replaces the global operator new and delete of the whole
// program. Only requests made between start() and stop() are counted, and
// only outside an Unwatched scope; each counted block stays counted until it
// is freed, whenever that is, so a stretch that frees what it made ends where
// it began. Blocks from before start() do not count when they are freed.
// Memory taken with malloc directly (C libraries, the device record that
// Y25_Open callocs) is not seen.
//
// The benchmark allocates from one thread; the counts are not meant for more.

#include <cstddef>

namespace kesta_bench::heap_count {

// Counting from nothing held.
void start();
void stop();

// The most bytes of counted blocks held at any moment since start().
std::size_t peak_bytes();

// While one is alive, what is allocated is not counted (and not uncounted
// when it is freed later).
class Unwatched {
public:
    Unwatched();
    ~Unwatched();
    Unwatched(const Unwatched&) = delete;
    Unwatched& operator=(const Unwatched&) = delete;
};

}  // namespace kesta_bench::heap_count
