#!/usr/bin/env bash
# completion_test.sh COMPLETION_DIR KESTA_BINARY: drives the bash completion
# of kesta and kesta-sim the way bash does on Tab, and checks the commands it
# offers against the ones `kesta --help` lists.
set -uo pipefail
dir=$1
kesta=$2
source "$dir/kesta" || exit 1
source "$dir/kesta-sim" || exit 1
failures=0

# Prints what Tab offers at the end of LINE, sorted, on one line.
offered() {
    local line=$1
    local -a COMP_WORDS
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    local COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    local spec function
    spec=$(complete -p "${COMP_WORDS[0]}") || return 1
    function=$(sed -n 's/.*-F \([^ ]*\).*/\1/p' <<<"$spec")
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

expect() {
    local line=$1 wanted=$2 got
    got=$(offered "$line")
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: '$line<Tab>' offered '$got', expected '$wanted'"
        failures=$((failures + 1))
    fi
}

expect "kesta p" "play ports probe put"
expect "kesta r" "ratings refresh reorder restore rm"
expect "kesta b" "backup badblocks"
expect "kesta backup --" "--keep-unsteady --model --port"
expect "kesta restore --" "--model --port --yes"
expect "kesta --h" "--help"
expect "kesta ls --model " "legacy y25 y35"
expect "kesta info --model y3" "y35"
expect "kesta put song.mp3 --model l" "legacy"
expect "kesta ls --" "--json --model --port"
expect "kesta badblocks --r" "--rescan"
expect "kesta c" "check"
expect "kesta check --" "--model --port --repair --yes"
expect "kesta info --" "--json --model --port"
expect "kesta ports --" "--json"
expect "kesta title --" "--png --scale --text"
expect "kesta-sim c" "check create"
expect "kesta-sim create player.img --model " "y25 y35"
expect "kesta-sim create player.img --chip 0xE" "0xEC73 0xEC75 0xECE6"
expect "kesta-sim create player.img --m" "--map-pages --model"

# The commands offered after `kesta ` are exactly the ones its help lists.
completed=$(offered "kesta " | tr ' ' '\n' | grep -v '^-' | sort | paste -sd' ')
listed=$("$kesta" --help 2>&1 | sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p' | sort -u | paste -sd' ')
if [[ -z $listed || $completed != "$listed" ]]; then
    echo "FAIL: completion offers '$completed' but kesta --help lists '$listed'"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$failures completion check(s) failed"
    exit 1
fi
echo "bash completion: all checks passed"
