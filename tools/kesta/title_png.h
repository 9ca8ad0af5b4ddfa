#pragma once
// Title images as one PNG a person can read: the images one under another,
// each pixel a square of `scale` pixels, black ink on white, with a grey line
// between two images.

#include "kesta/kesta_ext.h"

#include <string>

// False, with the reason in `error`, when the file cannot be written.
bool write_title_png(const KestaTitle& title, int scale, const std::string& path, std::string& error);
