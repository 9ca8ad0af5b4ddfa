#pragma once
// The program's own texts beyond those of the identification.

namespace flashwell {

inline constexpr const char* message_caption = "Kesta Flashwell";
inline constexpr const char* erase_question = "All data on the player will be erased. Continue?";
inline constexpr const char* map_write_fail = "Map write fail!!!";
inline constexpr const char* no_memory_for_test = "Not enough memory for the test; it was not started.";
inline constexpr const char* test_running =
    "The test is running. Closing now would leave\n"
    "the player without a bad-block map; the program\n"
    "can close when the test ends.";
// %d: the last block tested.
inline constexpr const char* player_gone_format =
    "The player stopped answering at block %d.\n"
    "The test ended and no bad-block map was written.";

}  // namespace flashwell
