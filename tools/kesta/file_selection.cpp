#include "file_selection.h"

#include "terminal_text.h"

#include "kesta/kesta.h"

#include <cstdio>
#include <strings.h>

namespace {

// The index a selector gives: "#N" always, and plain decimal digits when no
// file has them as its name (a name that exists is that file).
std::optional<std::size_t> index_in(const std::string& selector, bool names_a_file) {
    const bool marked = selector.starts_with("#");
    const std::string digits = marked ? selector.substr(1) : selector;
    if ((!marked && names_a_file) || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(digits);
}

// A family that folds case matches a name by its last part, as its library does.
std::string compared_part(const Player& player, const std::string& name) {
    if (!player.names_fold_case()) return name;
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::vector<const PlayerFile*> files_named(const Player& player, const Listing& listing, const std::string& name) {
    const std::string wanted = compared_part(player, name);
    std::vector<const PlayerFile*> found;
    for (const PlayerFile& file : listing.files) {
        const bool same = player.names_fold_case() ? strcasecmp(file.name.c_str(), wanted.c_str()) == 0
                                                   : file.name == wanted;
        if (same && file.readable) found.push_back(&file);
    }
    return found;
}

bool names_a_file(const Player& player, const Listing& listing, const std::string& selector) {
    // A path on the PC (anything holding '/') is never taken for a name on
    // the player, even where the family matches a name by its last part.
    if (selector.find('/') != std::string::npos) return false;
    const bool named = !selector.starts_with("#") && !files_named(player, listing, selector).empty();
    const std::optional<std::size_t> index = index_in(selector, named);
    return named || (index && *index < listing.files.size());
}

std::optional<std::vector<PlayerFile>> select_files(Player& player, const std::vector<std::string>& selectors) {
    Listing listing;
    if (!player.list(listing)) return std::nullopt;
    return select_files(player, listing, selectors);
}

std::optional<std::vector<PlayerFile>> select_files(const Player& player, const Listing& listing,
                                                    const std::vector<std::string>& selectors) {
    std::vector<PlayerFile> selected;
    for (const std::string& selector : selectors) {
        const std::string shown = kesta_tools::terminal_safe(selector);
        const std::vector<const PlayerFile*> named =
            selector.starts_with("#") ? std::vector<const PlayerFile*>{} : files_named(player, listing, selector);
        const std::optional<std::size_t> index = index_in(selector, !named.empty());
        if (index && *index < listing.files.size()) {
            selected.push_back(listing.files[*index]);
            continue;
        }
        if (named.size() == 1) {
            selected.push_back(*named.front());
            continue;
        }
        if (named.size() > 1) {
            std::string list;
            for (const PlayerFile* file : named) list += (list.empty() ? "" : ", ") + std::to_string(file->index);
            std::fprintf(stderr, "kesta: %s: %zu files have this name (indexes %s); give an index as #N\n", shown.c_str(),
                         named.size(), list.c_str());
        } else {
            std::fprintf(stderr, "kesta: %s: %s\n", shown.c_str(), kesGetErrorString(ERR_FILE_NOT_FOUND));
        }
        return std::nullopt;
    }
    return selected;
}
