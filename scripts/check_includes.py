#!/usr/bin/env python3
"""Fails when a quoted #include crosses a folder boundary the wrong way.

Each folder that is a build unit (every folder of kesta/, platform/ and
sim/) says in its README which other folders it may use, on a line that starts
with "May use:" and names them in backticks (the paragraph is read up to its
end or to the word "Never"; "Nothing" names none). The public headers in
kesta/include may be used by every unit.

Each include is resolved as the compiler would (the including file's own
folder, then the include roots the build sets) and refused when the header
lies in another unit that the including unit does not name. No folder of kesta/
includes the library's state record (kesta/library_state.h), which includes
every folder's records: each folder reaches its own through accessors.
"""

import os
import re
import sys

ROOTS = ["kesta", "kesta/include", "platform", "sim", "kestalib", "kestalib/include", "kestalib/testing",
         "tests/support"]
FOLDERS = ["kesta", "platform", "sim", "kestalib", "tools", "tests", "bench", "fuzz"]
# Folders whose every subfolder is a unit; platform/ and sim/ are one unit each.
UNIT_PARENTS = ["kesta"]
SINGLE_UNITS = ["platform", "sim"]
PUBLIC = ("kesta/include/",)
# The emulator stands in for hardware: only the port backends and what runs
# beside the library (tests, tools, benchmarks, fuzz targets) reach it.
MAY_REACH_SIM = ("sim/", "kesta/port/", "tests/", "tools/", "bench/", "fuzz/")
# The record of the library's whole state, which holds every folder's records.
STATE = "kesta/library_state.h"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NAMED = re.compile(r"`([^`]+)`")


def units():
    """Every unit folder, with a trailing slash."""
    found = [folder + "/" for folder in SINGLE_UNITS]
    for parent in UNIT_PARENTS:
        for entry in sorted(os.listdir(parent)):
            path = os.path.join(parent, entry)
            if os.path.isdir(path) and path + "/" not in PUBLIC:
                found.append(path + "/")
    return found


def may_use(unit, all_units):
    """The units `unit` may use by its README, or None when it says nothing."""
    readme = os.path.join(unit, "README.md")
    if not os.path.isfile(readme):
        return None
    with open(readme, encoding="utf-8") as text:
        paragraphs = text.read().split("\n\n")
    for paragraph in paragraphs:
        start = paragraph.find("May use:")
        if start < 0:
            continue
        said = paragraph[start + len("May use:"):]
        said = said.split("Never")[0]
        allowed = set()
        for name in NAMED.findall(said):
            folder = name.rstrip("/") + "/"
            if folder in all_units:
                allowed.add(folder)
        return allowed
    return None


def unit_of(path, all_units):
    """The unit a file lies in (the longest that holds it), or None."""
    best = None
    for unit in all_units:
        if path.startswith(unit) and (best is None or len(unit) > len(best)):
            best = unit
    return best


def resolve(source, name):
    """The header's path in the tree, or None for one that is not ours."""
    own = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if os.path.isfile(own):
        return own
    for root in ROOTS:
        candidate = os.path.join(root, name)
        if os.path.isfile(candidate):
            return candidate
    return None


def sources():
    for folder in FOLDERS:
        for directory, _, files in os.walk(folder):
            for file in files:
                if file.endswith((".cpp", ".h", ".c")):
                    yield os.path.join(directory, file)


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    all_units = units()
    allowed = {unit: may_use(unit, all_units) for unit in all_units}
    failures = [f"{unit}README.md: says nothing of what the folder may use (a 'May use:' line)"
                for unit, named in allowed.items() if named is None]
    for source in sorted(sources()):
        source_unit = unit_of(source, all_units)
        with open(source, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                header = resolve(source, match.group(1)) if match else None
                if header is None or header.startswith(PUBLIC):
                    continue
                if header == STATE and source_unit is not None and source_unit.startswith("kesta/"):
                    failures.append(f"{source}:{number}: includes {header}: a folder reaches its records through "
                                    "its own accessors; only the library's top sees the whole state")
                    continue
                header_unit = unit_of(header, all_units)
                if header_unit == "sim/" and not source.startswith(MAY_REACH_SIM):
                    failures.append(f"{source}:{number}: includes {header}: only kesta/port, tests, tools, "
                                    "bench and fuzz reach the emulator")
                    continue
                if header_unit is None or header_unit == source_unit:
                    continue
                if source_unit is None:
                    if header_unit.startswith("kesta/") and source.startswith("kesta/"):
                        continue  # the library's own top (its state record) sees every folder
                    if source.startswith(("platform/", "sim/")):
                        failures.append(f"{source}:{number}: includes {header}: outside its unit")
                    continue
                if header_unit not in (allowed[source_unit] or set()):
                    failures.append(f"{source}:{number}: includes {header}: {source_unit} may not use "
                                    f"{header_unit} (its README's 'May use:' line)")
    for failure in failures:
        print(failure)
    if failures:
        print(f"check_includes: {len(failures)} include(s) cross a boundary the wrong way")
        return 1
    print("check_includes: every include keeps to its boundaries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
