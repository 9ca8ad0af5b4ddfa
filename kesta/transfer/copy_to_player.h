#pragma once
// Copying a PC file onto a Y25 or Y35 player: the checks, then the run that
// writes the link block, the image block, the data blocks and, last, the map.
// Until the map is written the new file does not exist on the player.

#include "transfer/transfer_job.h"

#include <string>
#include <string_view>

namespace kesta::transfer {

// The transfer job; none (nothing sent, nothing written) when the file or the
// player rules the copy out, with the reason in the last error.
std::optional<TransferJob> check_copy_to_player(TransferObserver& observer, std::uint32_t message,
                                                FlashDevice* device, const char* source_path,
                                                const char* player_name);

// Runs the job the checks made; ends with TRANSFER_COMPLETE.
void run_copy_to_player(TransferJob& job);

// The bytes a file's header keeps of a name: every byte of a broken UTF-8
// sequence becomes '_' (the header ends a name at the first 0xFF, so such
// bytes would cut it short, and a name that is no text could not be typed
// back to get the file), then the name is cut to what the header holds, on
// a character boundary.
std::string stored_name_of(std::string_view name);

}  // namespace kesta::transfer
