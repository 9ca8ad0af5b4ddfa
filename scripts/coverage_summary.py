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
    totals = collections.defaultdict(lambda: [0, 0, 0, 0])  # lines, lines hit, branches, branches taken
    seen = set()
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
                    key = (os.path.realpath(path), entry["line_number"])
                    if key in seen:
                        continue  # a header counted once, from its first object
                    seen.add(key)
                    t = totals[folder]
                    t[0] += 1
                    t[1] += 1 if entry["count"] > 0 else 0
                    for branch in entry.get("branches", []):
                        t[2] += 1
                        t[3] += 1 if branch["count"] > 0 else 0
    print(f"{'folder':24} {'lines':>8} {'line %':>7} {'branches':>9} {'branch %':>9}")
    for folder in sorted(totals):
        lines, hit, branches, taken = totals[folder]
        line_pct = 100.0 * hit / lines if lines else 0.0
        branch_pct = 100.0 * taken / branches if branches else 0.0
        print(f"{folder:24} {lines:8} {line_pct:6.1f}% {branches:9} {branch_pct:8.1f}%")


if __name__ == "__main__":
    main()
