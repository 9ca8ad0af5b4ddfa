#pragma once
// Title images as one PNG a person can read: the images one under another,
// each pixel a square of `scale` pixels, black ink on white, with a grey line
// between two images.

#include "kesta/kesta_ext.h"

#include <string>

// Whether pixel (x, y) of title image `image` is ink: each image is 16 rows
// of 16 bytes, the leftmost pixel in a byte's high bit.
inline bool title_pixel_is_ink(const KestaTitle& title, int image, int x, int y) {
    return (title.images[image * 256 + y * 16 + x / 8] & (0x80 >> (x % 8))) != 0;
}

// False, with the reason in `error`, when the file cannot be written.
bool write_title_png(const KestaTitle& title, int scale, const std::string& path, std::string& error);
