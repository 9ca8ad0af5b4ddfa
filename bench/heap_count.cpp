/*
 * Replaces the program's global new and delete so that a stretch of code can be measured for the
 * most heap it holds at once. Every block is allocated with a small note in front of the caller's
 * bytes; delete reads the note to find where the block began and whether to take it off the count.
 * A caller brackets the stretch with start and stop, then reads the peak, which stays until the
 * next start. Memory taken straight from malloc or calloc is not seen.
 */
#include "heap_count.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kesta_bench::heap_count {
namespace {

// Every block carries a note of whether it counts, so that a delete of a
// block made outside the counted stretch, or in an earlier one, leaves the
// count alone. `round` is the stretch the block was counted in, 0 for none.
struct Note {
    std::size_t bytes;
    std::uint32_t offset;  // from what malloc returned to what the caller got
    std::uint32_t round;
};
// The note sits just before the caller's bytes, which keep the alignment
// operator new promises.
constexpr std::size_t note_room = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// A larger note would begin before the memory malloc returned when the offset is just the note
// room.
static_assert(sizeof(Note) <= note_room);

std::uint32_t current_round = 0;
bool watching = false;
int unwatched_depth = 0;
std::size_t held = 0;
std::size_t peak = 0;

// The offset is a multiple of the alignment, so the caller's address stays aligned. With a note
// room of 16 and an alignment of 64, the caller gets base + 64 and the note ends there. Null means
// no memory, and nothing is counted then.
void* allocate(std::size_t bytes, std::size_t alignment) noexcept {
    const std::size_t offset = std::max(alignment, note_room);
    void* base = nullptr;
    if (alignment <= note_room) {
        base = std::malloc(offset + bytes);
    } else if (posix_memalign(&base, alignment, offset + bytes) != 0) {
        // posix_memalign need not leave the pointer null when it fails.
        base = nullptr;
    }
    if (base == nullptr) return nullptr;
    const bool counted = watching && unwatched_depth == 0;
    if (counted) {
        // Only the bytes asked for count, not the note's room. Taking 100 and 50, freeing the 100,
        // then taking 30 leaves 80 held and a peak of 150.
        held += bytes;
        peak = std::max(peak, held);
    }
    const Note note{bytes, static_cast<std::uint32_t>(offset), counted ? current_round : 0};
    auto* caller_bytes = static_cast<unsigned char*>(base) + offset;
    std::memcpy(caller_bytes - sizeof(Note), &note, sizeof(Note));
    return caller_bytes;
}

void* allocate_or_throw(std::size_t bytes, std::size_t alignment) {
    void* block = allocate(bytes, alignment);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    auto* caller_bytes = static_cast<unsigned char*>(block);
    Note note;
    std::memcpy(&note, caller_bytes - sizeof(Note), sizeof(Note));
    // Neither the watching flag nor the unwatched depth matters here: a counted block comes off
    // wherever it is freed, until another stretch starts.
    if (note.round != 0 && note.round == current_round) held -= note.bytes;
    std::free(caller_bytes - note.offset);
}

constexpr std::size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void start() {
    // Moves past 0, the mark of an uncounted block, and makes notes from earlier stretches stop
    // matching.
    ++current_round;
    held = 0;
    peak = 0;
    watching = true;
}

void stop() { watching = false; }

std::size_t peak_bytes() { return peak; }

// A depth rather than a flag, so nested scopes resume counting only when the outermost ends.
Unwatched::Unwatched() { ++unwatched_depth; }
Unwatched::~Unwatched() { --unwatched_depth; }

}  // namespace kesta_bench::heap_count

using kesta_bench::heap_count::allocate;
using kesta_bench::heap_count::allocate_or_throw;
using kesta_bench::heap_count::plain;
using kesta_bench::heap_count::release;

void* operator new(std::size_t bytes) { return allocate_or_throw(bytes, plain); }
void* operator new[](std::size_t bytes) { return allocate_or_throw(bytes, plain); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return allocate_or_throw(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, plain); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, plain); }
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(bytes, static_cast<std::size_t>(alignment));
}

// The size and alignment passed to the other forms are not needed, as the note holds both the byte
// count and the offset.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
