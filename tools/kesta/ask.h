#pragma once
// Asking the user before a change that loses data.

// Asks on the terminal; true only for an answer of "yes".
bool confirmed(const char* question);
