// flashwell: the flash diagnostic program. A test always covers all 4,096
// blocks.
#include "flash_map.h"
#include "program.h"

int main(int argc, char** argv) { return flashwell::run_program(argc, argv, flashwell::tested_blocks); }
