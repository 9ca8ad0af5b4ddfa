#pragma once
// The library's dialog templates, by resource number: 120 "Copy to the
// Player", 121 "Copy from the Player" (the Y25/Y35 copies), 103 "Copy To
// KESTA..." and 104 "Copy From KESTA..." (the docking-station batches).
// Compiled in, so nothing has to be loaded or registered when the library
// starts; the progress bars and animations they hold need no set-up either.

#include "dialog/dialog_template.h"

namespace kesta::resources {

// The template with this number, or null.
const platform::dialog::DialogTemplate* dialog_template(int number);

}  // namespace kesta::resources
