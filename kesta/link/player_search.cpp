/*
 * Walks the ports in index order, claiming each one before probing it, and returns the first whose
 * player answers. A port that was refused is only remembered, and matters when the walk ends
 * without a find.
 */
#include "link/player_search.h"

#include "errors/error_stores.h"
#include "kesta/kesta.h"
#include "link/channel.h"
#include "port/port_backend.h"
#include "port/port_claims.h"
#include "port/port_table.h"

namespace kesta::link {

std::int16_t find_player_port() {
    const std::int16_t ports = port::number_of_ports();
    if (ports == 0) return ERR_PORT_NOT_FOUND;
    bool busy = false;
    for (std::int16_t index = 1; index <= ports; ++index) {
        const std::uint16_t base = port::base_of_port(index);
        // The claim lives for one pass of the loop, covering both the existence check and the
        // handshake.
        const port::PortUse use(base);
        if (!use.granted()) {
            busy = true;
            continue;
        }
        if (!port::port_exists(port::bus(), base)) continue;
        if (channel_for(base).detect()) return index;
    }
    if (!busy) return 0;
    errors::set_y25_library_error(ERR_PORT_IN_USE);
    return ERR_PORT_IN_USE;
}

}  // namespace kesta::link
