#!/usr/bin/env python3
"""Line and branch coverage per source folder, from the .gcda files a
coverage build's tests left (gcov's JSON output, summed per folder)."""

import collections
import gzip
import json
import os
import subprocess
import sys

FOLDERS = ("kesta/", "sim/", "platform/", "kestalib/", "flashwell/", "tools/")


def folder_of(path, root):
    relative = os.path.relpath(os.path.realpath(path), root)
    if not relative.startswith(FOLDERS):
        return None
    parts = relative.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-coverage")
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    # Per source line: hit in any object, and which of its branches any object
    # took. A header's inline code is compiled into many objects; a line or a
    # branch counts as covered when one of them ran it.
    lines = {}
    for directory, _, files in os.walk(build):
        gcdas = [os.path.join(directory, f) for f in files if f.endswith(".gcda")]
        if not gcdas:
            continue
        out = subprocess.run(["gcov", "--json-format", "--stdout", "--branch-probabilities", *gcdas],
                             cwd=directory, capture_output=True, check=False).stdout
        for line in out.splitlines():
            if not line.strip():
                continue
            report = json.loads(line)
            for source in report.get("files", []):
                path = os.path.join(report.get("current_working_directory", directory), source["file"])
                folder = folder_of(path, root)
                if folder is None:
                    continue
                for entry in source.get("lines", []):
                    key = (folder, os.path.realpath(path), entry["line_number"])
                    taken = [branch["count"] > 0 for branch in entry.get("branches", [])]
                    hit, known = lines.get(key, (False, []))
                    if len(known) == len(taken):
                        taken = [a or b for a, b in zip(known, taken)]
                    elif len(known) > len(taken):
                        taken = known
                    lines[key] = (hit or entry["count"] > 0, taken)
    totals = collections.defaultdict(lambda: [0, 0, 0, 0])  # lines, lines hit, branches, branches taken
    for (folder, _, _), (hit, taken) in lines.items():
        t = totals[folder]
        t[0] += 1
        t[1] += 1 if hit else 0
        t[2] += len(taken)
        t[3] += sum(taken)
    print(f"{'folder':24} {'lines':>8} {'line %':>7} {'branches':>9} {'branch %':>9}")
    for folder in sorted(totals):
        lines, hit, branches, taken = totals[folder]
        line_pct = 100.0 * hit / lines if lines else 0.0
        branch_pct = 100.0 * taken / branches if branches else 0.0
        print(f"{folder:24} {lines:8} {line_pct:6.1f}% {branches:9} {branch_pct:8.1f}%")


if __name__ == "__main__":
    main()
