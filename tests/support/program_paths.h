#pragma once
// Files a test names by their path from its own program's folder: the tools
// it runs and the source files it reads. The build gives only that relative
// path, so no absolute path of the checkout is compiled into a test (another
// clone of the same sources then compiles to the same objects, and hits the
// compiler cache).

namespace testing_support {

// The absolute path of `relative`, taken from the folder of the running
// program; the text lives as long as the program.
const char* beside_test_program(const char* relative);

}  // namespace testing_support
