#!/bin/sh
# The host's instructions per character of a whole two-stage download in virtual time, run as
# fwx runs it (no wire log), counted by callgrind over the program's run on the machine (its
# entry point, fwxMain: not the benchmark's set-up; the link-time optimised build has no
# machine's run of its own to name), with the goal beside it. The count does not depend on the
# machine's load, as host time does.
#
#   bench/instructions_per_character.sh [build folder] [bit rate...]
#
# Needs valgrind and a built bench_download (build/bench/bench_download).
set -eu

build=${1:-build}
[ $# -gt 0 ] && shift
rates=${*:-115200}
goal=2000

bench="$build/bench/bench_download"
if [ ! -x "$bench" ]; then
    echo "instructions_per_character: no $bench; build the benchmarks first" >&2
    exit 2
fi
command -v valgrind >/dev/null || {
    echo "instructions_per_character: valgrind is needed (Debian package valgrind)" >&2
    exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for rate in $rates; do
    start=$(date +%s%N)
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
        --toggle-collect='fwxMain(int, char**)' \
        "$bench" --benchmark_filter="BM_FullDownloadVirtualTime/$rate\$" \
        --benchmark_min_time=0 --benchmark_format=json >"$work/bench.json" 2>"$work/valgrind.txt"
    end=$(date +%s%N)
    instructions=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/valgrind.txt")
    characters=$(sed -n 's/.*"characters": *\([0-9.e+]*\).*/\1/p' "$work/bench.json" | head -n 1)
    if [ -z "$instructions" ] || [ -z "$characters" ]; then
        echo "instructions_per_character: the run at $rate bit/s gave no count" >&2
        cat "$work/valgrind.txt" >&2
        exit 1
    fi
    awk -v r="$rate" -v i="$instructions" -v c="$characters" -v g="$goal" \
        -v ms="$(((end - start) / 1000000))" 'BEGIN {
        per = i / c
        printf "whole download at %d bit/s: %.0f M instructions, %d characters, %.0f per character (goal <= %d: %s); %d ms under callgrind\n",
            r, i / 1e6, c, per, g, per <= g ? "met" : "not met", ms
    }'
done
