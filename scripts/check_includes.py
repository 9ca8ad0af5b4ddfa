#!/usr/bin/env python3
"""Fails when a quoted #include crosses a folder boundary the wrong way.

Each include is resolved as the compiler would (the including file's own
folder, then the include roots the build sets) and judged by where the header
lives:
  platform/   includes nothing of ours outside platform/;
  sim/        includes only sim/ and platform/ (it reads the wire on its own);
  kesta/link/ includes nothing from kesta/media/;
  sim/        is included only from kesta/port/, tests/, tools/, bench/ and fuzz/.
"""

import os
import re
import sys

ROOTS = ["kesta", "kesta/include", "platform", "sim", "kestalib", "kestalib/include", "kestalib/testing",
         "tests/support"]
FOLDERS = ["kesta", "platform", "sim", "kestalib", "tools", "tests", "bench", "fuzz"]
MAY_REACH_SIM = ("sim/", "kesta/port/", "tests/", "tools/", "bench/", "fuzz/")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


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


def violation(source, header):
    """Why the include is refused, or None."""
    if source.startswith("platform/") and not header.startswith("platform/"):
        return "platform/ must not include our other code"
    if source.startswith("sim/") and not header.startswith(("sim/", "platform/")):
        return "sim/ derives the protocol on its own: it includes only sim/ and platform/"
    if source.startswith("kesta/link/") and header.startswith("kesta/media/"):
        return "link/ lies below media/"
    if header.startswith("sim/") and not source.startswith(MAY_REACH_SIM):
        return "only kesta/port, tests, tools, bench and fuzz reach the emulator"
    return None


def sources():
    for folder in FOLDERS:
        for directory, _, files in os.walk(folder):
            for file in files:
                if file.endswith((".cpp", ".h", ".c")):
                    yield os.path.join(directory, file)


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    failures = []
    for source in sorted(sources()):
        with open(source, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                header = resolve(source, match.group(1)) if match else None
                reason = violation(source, header) if header else None
                if reason:
                    failures.append(f"{source}:{number}: includes {header}: {reason}")
    for failure in failures:
        print(failure)
    if failures:
        print(f"check_includes: {len(failures)} include(s) cross a boundary the wrong way")
        return 1
    print("check_includes: every include keeps to its boundaries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
