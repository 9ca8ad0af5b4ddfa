#pragma once
// Turning the files named on the command line into the player's files, the
// same way on every family: a name that exists is that file, "#N" is the
// file at index N, and plain digits that are no file's name are an index too.

#include "family/player.h"

#include <optional>
#include <string>
#include <vector>

// The files `selectors` name, in order, from one listing; nullopt after
// saying which one no file (or more than one) answers to.
std::optional<std::vector<PlayerFile>> select_files(Player& player, const std::vector<std::string>& selectors);
// The same from a listing already made.
std::optional<std::vector<PlayerFile>> select_files(const Player& player, const Listing& listing,
                                                    const std::vector<std::string>& selectors);
// Whether `selector` names a file of the listing (a PC path, holding '/',
// never does).
bool names_a_file(const Player& player, const Listing& listing, const std::string& selector);
// The files of the listing named `name`, as the family matches names.
std::vector<const PlayerFile*> files_named(const Player& player, const Listing& listing, const std::string& name);
