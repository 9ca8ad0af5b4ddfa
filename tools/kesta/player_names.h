#pragma once
// Names on the player: what a name may hold, how long it may be (the room
// comes from the library, per device), and where a long one is cut.

#include <cstddef>
#include <string>

// Why the player cannot hold `name` as given ("" when it can): an empty name,
// one holding control characters (which would reach every terminal that
// lists it), or one holding a folder separator, of which the library keeps
// only the last part.
std::string player_name_problem(const std::string& name);
// Why a name of `name`'s length does not fit `room` bytes ("" when it fits).
std::string name_length_problem(std::size_t room, const std::string& name);
// `name` cut to at most `room` bytes, never inside a UTF-8 character (the
// library's own cut).
std::string cut_name(const std::string& name, std::size_t room);
