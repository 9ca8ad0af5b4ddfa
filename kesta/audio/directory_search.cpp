/*
 * Answers what a name finds on disk, as a size and a folder mark. A name without wild cards costs
 * one stat; otherwise the one folder before the last slash is read to its end and wildcard_match
 * tests each name in it. Only '/' divides folders here, and wild cards count only behind the last
 * one.
 */
#include "audio/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace kesta::audio {

namespace {

std::optional<DirectoryEntry> entry_of(const struct stat& status) {
    const bool folder = S_ISDIR(status.st_mode);
    return DirectoryEntry{.size = folder ? 0 : static_cast<std::uint64_t>(status.st_size), .folder = folder};
}

// Closes the folder however the search ends.
struct OpenFolder {
    explicit OpenFolder(const std::string& path) : handle(::opendir(path.c_str())) {}
    ~OpenFolder() {
        if (handle != nullptr) ::closedir(handle);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    DIR* handle;
};

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // Greedy match that, on a mismatch, lets the last '*' swallow one more
    // character: linear in practice, never exponential.
    std::size_t p = 0;
    // `star` and `star_name` remember the last '*' and where the text after its run begins, the
    // one place to return to.
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // With "*ab" and "aab", 'b' fails against the second 'a', so the star takes the first
            // 'a' and the match resumes at index 1 and succeeds.
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool has_wildcards(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.find_first_of("*?") != std::string_view::npos;
}

std::optional<DirectoryEntry> find_first_entry(const char* name) {
    if (name == nullptr || *name == '\0') return std::nullopt;
    const std::string_view path(name);
    const std::size_t slash = path.rfind('/');
    const std::string_view pattern = slash == std::string_view::npos ? path : path.substr(slash + 1);
    struct stat status {};
    if (!has_wildcards(path)) {
        return ::stat(name, &status) == 0 ? entry_of(status) : std::nullopt;
    }

    // The slash stays on the folder, so that "/a*" searches "/" and not an empty path.
    const std::string folder(slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1));
    const OpenFolder directory(folder);
    if (directory.handle == nullptr) return std::nullopt;
    std::optional<DirectoryEntry> first;
    std::string first_name;
    while (const dirent* entry = ::readdir(directory.handle)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == ".." || !wildcard_match(pattern, candidate)) continue;
        // Only a name that sorts before the best so far is worth a look, which also spares the
        // fstatat.
        if (first && candidate >= first_name) continue;
        // An entry that cannot be looked at (a dangling link) is no match.
        if (::fstatat(::dirfd(directory.handle), entry->d_name, &status, 0) != 0) continue;
        first = entry_of(status);
        // Copied, because the next readdir may overwrite the entry that `candidate` points into.
        first_name = candidate;
    }
    return first;
}

std::uint32_t length_of_first_entry(const char* name) {
    // A length of 4 GiB plus 5 bytes comes back as 5; an empty file or a folder gives 0, just like
    // no match.
    const auto entry = find_first_entry(name);
    return entry ? static_cast<std::uint32_t>(entry->size) : 0;
}

}  // namespace kesta::audio
