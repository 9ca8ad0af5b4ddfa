// flashwell for its own tests: the program with its block test shortened to
// the first FLASHWELL_TEST_BLOCKS blocks (the rest count as good), so that a
// test of the whole program runs in seconds. Only the tests build it.
#include "flash_map.h"
#include "program.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const char* text = std::getenv("FLASHWELL_TEST_BLOCKS");
    const long blocks = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    const int tested = blocks > 0 && blocks < flashwell::tested_blocks ? static_cast<int>(blocks)
                                                                       : flashwell::tested_blocks;
    return flashwell::run_program(argc, argv, tested);
}
