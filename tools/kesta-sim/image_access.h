#pragma once
// How kesta-sim opens an image: read-only with a shared claim for the
// commands that only look, read-write with an exclusive claim for the one that
// changes it. The claims are those the library takes on the image while a
// kesta command drives the emulated player, so kesta-sim neither reads a
// player halfway through a change nor changes it under a running command:
// while one runs, kesta-sim is refused at once, naming that process.

#include "nand_store.h"

#include <memory>
#include <string>

enum class ImageUse { look, change };

// Throws sim::ImageError with the reason when the image cannot be opened or
// is in use.
std::unique_ptr<sim::NandStore> open_image(const std::string& path, ImageUse use);
