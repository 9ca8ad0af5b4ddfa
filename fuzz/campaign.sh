#!/usr/bin/env bash
# campaign.sh [SECONDS_PER_TARGET] [REPORT] [TARGET...]: builds every fuzz
# target (or the ones named) with
# clang, runs each for the given time (600 unless told) on a copy of its
# corpus, merges what grew back into fuzz/corpus/TARGET minimised, and writes
# a report (runs, runs per second, coverage, findings) to REPORT
# (build-fuzz/campaign-report.txt unless told). Findings (crash-*, leak-*,
# timeout-*, oom-*), of the run and of the merge, are kept in
# build-fuzz/findings/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
report="${2:-build-fuzz/campaign-report.txt}"
targets=(media_fuzz mp3_fuzz records_fuzz damage_property_fuzz legacy_directory_fuzz title_text_fuzz settings_fuzz
  ports_grammar_fuzz)
if (($# > 2)); then targets=("${@:3}"); fi

build_targets=()
for target in "${targets[@]}"; do build_targets+=(--target "$target"); done
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DKESTA_FUZZ=ON -DKESTA_TESTS=OFF -DKESTA_BENCH=OFF "${build_targets[@]}"

mkdir -p "$(dirname "$report")"
printf '%-22s %10s %10s %8s %8s %s\n' target runs runs/s cov ft findings > "$report"
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  work=$(mktemp -d)
  findings="build-fuzz/findings/$name"
  mkdir -p "$work/corpus" "$findings" "fuzz/corpus/$name"
  cp -r fuzz/corpus/"$name"/. "$work/corpus"/
  log="build-fuzz/campaign-$name.log"
  # A finding ends the run early; the report says so.
  build-fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work/corpus" >"$log" 2>&1 || true
  runs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $NF}' "$log")
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$findings" -type f | wc -l)
  # Only what adds coverage goes back into the repository's corpus.
  merged=$(mktemp -d)
  build-fuzz/fuzz/"$target" -merge=1 -artifact_prefix="$findings/" "$merged" fuzz/corpus/"$name" "$work/corpus" \
    >/dev/null 2>&1 || true
  if [ -n "$(ls -A "$merged")" ]; then
    rm -rf fuzz/corpus/"$name"
    mv "$merged" fuzz/corpus/"$name"
  else
    rm -rf "$merged"
  fi
  printf '%-22s %10s %10s %8s %8s %s\n' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$found" >> "$report"
  rm -rf "$work"
done
cat "$report"
