#pragma once
// A player keeps names no Linux file name can be: a '/' inside, "." or "..",
// bytes that are not UTF-8. The mount shows each such byte as %XX (and '%'
// itself as %25), "." and ".." as %2E and %2E%2E, an empty name as "%", so
// that every stored name has one shown name and a shown name gives the
// stored one back.

#include <string>

std::string shown_name(const std::string& stored);
std::string stored_name_of(const std::string& shown);
