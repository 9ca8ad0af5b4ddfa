/*
 * Answers for the commands only some families have: each default passes its command's name to
 * lacks_command, which prints the family and port and returns exit_failed, so a family without the
 * command need not override anything.
 */
#include "family/player.h"

#include "exit_status.h"

#include <cstdio>

int lacks_command(const Player& player, const char* command) {
    std::fprintf(stderr, "kesta: %s: the %s on port 0x%03x has no such command\n", command, player.family(),
                 player.port_base());
    return exit_failed;
}

int Player::ratings(const PlayerFile&, const std::optional<std::vector<unsigned>>&) {
    return lacks_command(*this, "ratings");
}
int Player::reorder(const std::vector<PlayerFile>&) { return lacks_command(*this, "reorder"); }
int Player::refresh() { return lacks_command(*this, "refresh"); }
int Player::play(int) { return lacks_command(*this, "play"); }
int Player::speed() { return lacks_command(*this, "speed"); }
