#pragma once
// What kind of audio a file on the PC holds, as the copy to a player decides
// it: by the extension, and by the first frame header where the extension
// alone does not settle it.

#include <cstdint>

namespace kesta::audio {

enum AudioKind : std::int32_t {
    not_audio = 0,
    mpeg_layer_1 = 1,
    mpeg_layer_2 = 2,
    mpeg_layer_3 = 3,
    voice_recording = 102,
};

// A missing or empty file is not audio. ".MP1" to ".MP3" (any case, longer
// extensions by their first three letters) name their layer; with `verify`
// and always for ".WAV" the first frame header decides, and a WAVE voice
// recording counts as one.
AudioKind detect_audio(const char* name, bool verify);

}  // namespace kesta::audio
