#pragma once
// Copying a file from a Y25 or Y35 player to the PC: the valid bytes of its
// data blocks in order, behind a WAVE header for a voice recording.

#include "transfer/transfer_job.h"

namespace kesta::transfer {

enum class FileChoice { by_index, by_handle };

// The transfer job; none when the player or the choice rules the copy out,
// with the reason in the last error.
std::optional<TransferJob> check_copy_from_player(TransferObserver& observer, std::uint32_t message,
                                                  FlashDevice* device, FileChoice choice,
                                                  std::uint16_t index_or_handle, const char* destination);

void run_copy_from_player(TransferJob& job);

// Where a file from the player lands when the caller names no destination:
// its name on the player, cut to its last part so that no folder or ".."
// in it can lead outside the current folder.
std::string destination_for_player_name(const char* name);

}  // namespace kesta::transfer
