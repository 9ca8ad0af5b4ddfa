#pragma once
// The program as its command line runs it: the dialog, --info or --test.
// `test_blocks` is how many blocks a test covers; the installed program
// always passes tested_blocks, and only a test build of the program passes
// fewer.

namespace flashwell {

int run_program(int argc, char** argv, int test_blocks);

}  // namespace flashwell
