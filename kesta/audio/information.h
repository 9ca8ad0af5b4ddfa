#pragma once

#include "kesta/kesta.h"

#include <cstddef>

namespace kesta::audio {

// Hosts share this record with the library: 4-byte alignment, these offsets.
static_assert(offsetof(Mp3Information, version) == 4);
static_assert(offsetof(Mp3Information, file_size) == 8);
static_assert(offsetof(Mp3Information, bit_rate) == 20);
static_assert(offsetof(Mp3Information, sample_rate) == 22);
static_assert(offsetof(Mp3Information, layer) == 24);
static_assert(offsetof(Mp3Information, reserved_3) == 28);
static_assert(offsetof(Mp3Information, channels) == 32);
static_assert(offsetof(Mp3Information, copyright) == 36);
static_assert(offsetof(Mp3Information, original) == 40);
static_assert(offsetof(Mp3Information, emphasis) == 44);
static_assert(offsetof(Mp3Information, private_bit) == 48);
static_assert(offsetof(Mp3Information, protection_bit) == 52);
static_assert(offsetof(Mp3Information, tag) == 56);
static_assert(sizeof(Mp3Information) == 188);

// Fills the record from the file's size, its first four bytes taken as a
// frame header, and its ID3v1 tag; false only when the file cannot be opened.
// A file shorter than a frame header gets zeros in the header's fields.
bool read_information(const char* name, Mp3Information& info);

}  // namespace kesta::audio
