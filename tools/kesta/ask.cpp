/*
 * Prompts on stderr, which keeps stdout for results, and takes end of input or anything but an
 * exact "yes" as a no.
 */
#include "ask.h"

#include <cstdio>
#include <iostream>
#include <string>

bool confirmed(const char* question) {
    std::fprintf(stderr, "%s Type yes to go on: ", question);
    std::string answer;
    return static_cast<bool>(std::getline(std::cin, answer)) && answer == "yes";
}
