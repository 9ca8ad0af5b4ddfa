#pragma once
// The search of the ports for a player, shared by Y25_Detect and kesDetect.

#include <cstdint>

namespace kesta::link {

// The index (1-based) of the first free port whose player answers; 0 when
// none does; ERR_PORT_NOT_FOUND without ports. A port another process holds
// is not talked to: its player is busy, and the detection's handshake would
// cut into that process's exchange. When no free port has a player but one
// was busy, the answer is ERR_PORT_IN_USE, also kept in the library-wide Y25
// store (kesta_ext_port_in_use_reason says which and who), not "no player".
std::int16_t find_player_port();

}  // namespace kesta::link
