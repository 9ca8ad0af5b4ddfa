/*
 * Turns a path relative to the running program's folder into an absolute one, worked out once per
 * distinct argument and kept for later calls.
 */
#include "program_paths.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace testing_support {

const char* beside_test_program(const char* relative) {
    static std::mutex lock;
    static std::map<std::string, std::string> resolved;  // nodes stay put: the texts handed out stay valid
    const std::lock_guard<std::mutex> held(lock);
    auto [entry, added] = resolved.try_emplace(relative);
    if (added) {
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        // Folds ".." by text alone: /b/tests with ../x gives /b/x.
        entry->second = (program.parent_path() / relative).lexically_normal().string();
    }
    return entry->second.c_str();
}

}  // namespace testing_support
