#!/usr/bin/env bash
# campaign.sh [OPTIONS]: every long campaign in one command, and one report.
#
#   power cuts   the sweep tests at KESTA_SWEEP=full: every change of both
#                families cut at over a thousand points in each write model
#                (Y25/Y35: atomic, pages, erase-first; the station: whole
#                blocks and torn ones), a copy cut at every point, and the
#                older player's directory torn at a thousand byte positions
#                of each save (with the count of mixtures that load silently);
#   damage       the damaged-player tables of the kesta tool (with --sweep
#                sample, the station's case alone);
#   fuzz         every fuzz target (damage_property_fuzz among them) for the
#                given time on a copy of its corpus; what grew is merged back
#                into fuzz/corpus/NAME minimised, findings are kept in
#                build-fuzz/findings/NAME;
#   mount        kill -9 of `kesta mount` during a copy, again and again:
#                afterwards `kesta check` is clean and the older file whole
#                (skipped, saying why, where FUSE is missing);
#   probe        the trust probe (tests/tools/trust_probe.cpp): damaged
#                images, power cuts and two processes on one player.
#
# Options:
#   --minutes M        each fuzz target runs M minutes (10)
#   --seconds S        ... or S seconds (for a short run)
#   --sweep MODE       full (the campaign) or sample (a short run)
#   --probe-rounds N   rounds of the trust probe (60; each takes a few seconds)
#   --mount-kills N    kill -9 loops of the mount (20)
#   --only LIST        some of: power_cut,damage,fuzz,mount,probe (all)
#   --build DIR        the normal build folder (build-campaign)
# The report (markdown) goes to DIR/campaign/report.md and to the terminal;
# every campaign's log lies beside it. Exit status 1 when any campaign failed.
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=600
sweep=full
probe_rounds=60
mount_kills=20
only=power_cut,damage,fuzz,mount,probe
build=build-campaign
while (($# > 0)); do
  case "$1" in
    --minutes) fuzz_seconds=$(($2 * 60)); shift 2 ;;
    --seconds) fuzz_seconds=$2; shift 2 ;;
    --sweep) sweep=$2; shift 2 ;;
    --probe-rounds) probe_rounds=$2; shift 2 ;;
    --mount-kills) mount_kills=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "campaign.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$sweep" in full | sample) ;; *) echo "campaign.sh: --sweep takes full or sample" >&2; exit 2 ;; esac
wanted() { [[ ",$only," == *",$1,"* ]]; }

out="$build/campaign"
mkdir -p "$out"
rows="$out/rows.tsv"
: >"$rows"
failed=0

# One row of the report: campaign, cuts or runs, old, new, refused,
# failures, runs per second, corpus growth, notes.
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }

# The `campaign: NAME key=value ...` lines a program printed, as rows.
collect() {
  local log=$1
  grep -E '^campaign: ' "$log" | while read -r _ name fields; do
    declare -A f=()
    local notes=""
    for pair in $fields; do
      f[${pair%%=*}]=${pair#*=}
      case "${pair%%=*}" in
        cuts | old | new | refused | failures | ms | mode | runs) ;;
        *) notes+="${notes:+, }${pair%%=*} ${pair#*=}" ;;
      esac
    done
    local count=${f[runs]:-${f[cuts]:-0}}
    local ms=${f[ms]:-0}
    local rate="-"
    if ((ms > 0)); then rate=$(awk -v n="$count" -v ms="$ms" 'BEGIN { printf "%.1f", n * 1000 / ms }'); fi
    row "$name" "$count" "${f[old]:-}" "${f[new]:-}" "${f[refused]:-}" "${f[failures]:-0}" "$rate" "-" \
      "${notes}${notes:+, }mode ${f[mode]:-?}"
    if [ "${f[failures]:-0}" != 0 ]; then echo "campaign: $name has ${f[failures]} failures (see $log)"; fi
  done
}

# Runs a test program's campaign cases; a failing case fails the campaign.
sweep_run() {
  local name=$1 program=$2 filter=$3
  local log="$out/$name.log"
  echo "== $name ($program, KESTA_SWEEP=$sweep)"
  if ! KESTA_SWEEP=$sweep "$build/tests/$program" --gtest_filter="$filter" >"$log" 2>&1; then
    failed=1
    row "$name" "-" "" "" "" "the program failed" "-" "-" "see $log"
  fi
  collect "$log"
}

targets=()
wanted power_cut && targets+=(--target power_cut_tests --target legacy_tests --target copy_tests)
wanted damage && targets+=(--target tools_tests)
wanted mount && targets+=(--target kesta_cli --target kesta-sim)
wanted probe && targets+=(--target trust_probe)
if ((${#targets[@]} > 0)); then
  echo "== build ($build)"
  nice -n 5 scripts/build.sh "$build" -DKESTA_BENCH=OFF "${targets[@]}" >"$out/build.log" 2>&1 ||
    { tail -30 "$out/build.log"; exit 1; }
fi

if wanted power_cut; then
  sweep_run power_cut power_cut/power_cut_tests 'Changes/ChangeCut.*'
  sweep_run copy_power_cut copy/copy_tests 'PowerCut.*'
  sweep_run station_batch legacy/legacy_tests 'Models/BatchPowerCut.*'
  sweep_run station_torn_directory legacy/legacy_tests 'LegacyTornWrites.*'
  blind_spots=$(grep -hE '^campaign: station_torn_directory/' "$out/station_torn_directory.log" |
    awk '{ for (i = 3; i <= NF; i++) { split($i, kv, "="); n[kv[1]] += kv[2] } }
         END { printf "%d cuts of block 0 writes, %d mixtures whose checksum is right, %d of them loaded silently", n["cuts"], n["checksum_blind"], n["silent"] }')
fi

if wanted damage; then
  log="$out/damaged_player.log"
  echo "== damaged-player tables"
  started=$(date +%s%N)
  status=0
  # A short run takes the station's case alone: each Y25/Y35 case runs every command.
  filter='Damages/DamagedPlayer.*:DamagedStation.*:Models/LeakRepair.*'
  [ "$sweep" = full ] || filter='DamagedStation.*'
  "$build/tests/tools/tools_tests" --gtest_filter="$filter" \
    --gtest_output="json:$out/damaged_player.json" >"$log" 2>&1 || status=$?
  ms=$((($(date +%s%N) - started) / 1000000))
  read -r tests failures < <(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["tests"], d["failures"])' \
    "$out/damaged_player.json" 2>/dev/null || echo "0 ?")
  ((status == 0)) || failed=1
  row damaged_player_tables "$tests" "" "" "" "$failures" "$(awk -v n="$tests" -v ms="$ms" 'BEGIN { printf "%.2f", n * 1000 / (ms ? ms : 1) }')" "-" \
    "test cases, each every command on a damaged Y25, Y35 or station image"
fi

if wanted fuzz; then
  fuzz_targets=(media_fuzz mp3_fuzz records_fuzz damage_property_fuzz legacy_directory_fuzz title_text_fuzz settings_fuzz
    ports_grammar_fuzz)
  build_targets=()
  for target in "${fuzz_targets[@]}"; do build_targets+=(--target "$target"); done
  echo "== fuzz build (build-fuzz)"
  CC=clang CXX=clang++ nice -n 5 scripts/build.sh build-fuzz -DKESTA_FUZZ=ON -DKESTA_TESTS=OFF -DKESTA_BENCH=OFF \
    "${build_targets[@]}" >"$out/fuzz-build.log" 2>&1 || { tail -30 "$out/fuzz-build.log"; exit 1; }
  for target in "${fuzz_targets[@]}"; do
    name="${target%_fuzz}"
    echo "== fuzz $target (${fuzz_seconds} s)"
    work=$(mktemp -d)
    findings="build-fuzz/findings/$name"
    mkdir -p "$work/corpus" "$findings" "fuzz/corpus/$name"
    cp -r fuzz/corpus/"$name"/. "$work/corpus"/
    before=$(find fuzz/corpus/"$name" -type f | wc -l)
    found_before=$(find "$findings" -type f | wc -l)
    log="$out/fuzz-$name.log"
    # A finding ends the run early; the report says so.
    build-fuzz/fuzz/"$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work/corpus" >"$log" 2>&1 || true
    runs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$log")
    rate=$(awk '/stat::average_exec_per_sec/ {print $NF}' "$log")
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
    # Only what adds coverage goes back into the repository's corpus, minimised.
    merged=$(mktemp -d)
    build-fuzz/fuzz/"$target" -merge=1 -artifact_prefix="$findings/" "$merged" fuzz/corpus/"$name" "$work/corpus" \
      >"$out/fuzz-$name-merge.log" 2>&1 || true
    if [ -n "$(ls -A "$merged")" ]; then
      rm -rf fuzz/corpus/"$name"
      mv "$merged" fuzz/corpus/"$name"
    else
      rm -rf "$merged"
    fi
    after=$(find fuzz/corpus/"$name" -type f | wc -l)
    found=$(($(find "$findings" -type f | wc -l) - found_before))
    ((found == 0)) || { failed=1; echo "campaign: $target found $found (kept in $findings)"; }
    row "fuzz/$name" "${runs:-?}" "" "" "" "$found" "${rate:-?}" "$before -> $after" "cov ${cov:-?}, ft ${ft:-?}"
    rm -rf "$work"
  done
fi

if wanted mount; then
  echo "== mount kill campaign ($mount_kills kills)"
  if [ ! -e /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
    echo "campaign: mount kill campaign skipped: no /dev/fuse or no fusermount3 on this machine"
    row mount_kill 0 "" "" "" 0 "-" "-" "skipped: no /dev/fuse or fusermount3 here"
  else
    scripts/mount_kill_campaign.sh "$build" "$mount_kills" "$sweep" >"$out/mount_kill.log" 2>&1 || failed=1
    tail -3 "$out/mount_kill.log"
    collect "$out/mount_kill.log"
  fi
fi

if wanted probe; then
  echo "== trust probe ($probe_rounds rounds)"
  KESTA_SWEEP=$sweep "$build/tests/tools/trust_probe" "$probe_rounds" >"$out/trust_probe.log" 2>&1 || failed=1
  grep -E '^trust probe: (HANG|CRASH|FALSE)' -A3 "$out/trust_probe.log" || true
  collect "$out/trust_probe.log"
fi

report="$out/report.md"
{
  echo "# Campaign of $(date -u '+%Y-%m-%d %H:%M UTC') on $(git rev-parse --short HEAD)"
  echo
  echo "KESTA_SWEEP=$sweep, fuzz targets ${fuzz_seconds} s each, trust probe $probe_rounds rounds, $mount_kills mount kills; load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores."
  echo
  echo "| campaign | cuts or runs | old | new | refused | failures | runs/s | corpus | notes |"
  echo "|---|---:|---:|---:|---:|---:|---:|---|---|"
  awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }' "$rows"
  echo
  if [ -n "${blind_spots:-}" ]; then
    echo "Older player's directory, power cut during each directory write: $blind_spots."
    echo
  fi
  echo "old / new: the player as before the change or as after it; refused: damage the next load or check reports"
  echo "(and every change refuses); silent: directory mixtures that load with a right checksum as neither."
} >"$report"
cat "$report"
exit "$failed"
