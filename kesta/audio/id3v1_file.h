#pragma once
// The ID3v1 tag at the end of a file on the PC: read, write, remove.

#include "audio/pc_file.h"
#include "kesta/kesta.h"

namespace kesta::audio {

// The tag of a file of `size` bytes, or an all-zero record when it has none
// or cannot be read.
Id3TagRecord read_id3v1(FileView file, std::uint64_t size);

// Overwrites the file's tag, or appends one when it has none; false when the
// file cannot be opened, its end cannot be read, or the tag not be written.
bool add_id3v1(const char* name, const Id3TagRecord& record);

// Cuts the file's tag off; true when there was none or it is gone.
bool delete_id3v1(const char* name);

}  // namespace kesta::audio
