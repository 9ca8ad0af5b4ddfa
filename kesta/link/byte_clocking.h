#pragma once
// Moving the 528 bytes of one page once its handshake has succeeded. No
// status is polled in between: the player keeps pace with the pulses.

#include "link/channel.h"

#include <cstdint>

namespace kesta::link {

enum class ReadContext { page_read, block_read };

void receive_page(Channel& channel, std::uint8_t* page, std::uint16_t delay, ReadContext context);
void send_page(Channel& channel, const std::uint8_t* page, std::uint16_t delay);

}  // namespace kesta::link
