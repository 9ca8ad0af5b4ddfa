#pragma once
// The progress dialogs of the copies: the copy runs on a worker thread that
// reports to the dialog; Cancel and Skip ask the worker to stop before its
// next block; the dialog ends when the worker says the copy is over.

#include "kesta/kesta.h"
#include "transfer/copy_from_player.h"

#include <cstdint>
#include <string>

namespace kesta::transfer {

// Dialog 120. Ends with the copy's TRANSFER_COMPLETE wParam: the new file's
// index, or the error.
std::intptr_t copy_to_player_dialog(FlashDevice* device, const std::string& source_path,
                                    const std::string& player_name);

// Dialog 121. Ends with 1 after success, else the low 16 bits of the error.
std::intptr_t copy_from_player_dialog(FlashDevice* device, FileChoice choice, std::uint16_t index_or_handle,
                                      const char* destination);

}  // namespace kesta::transfer
