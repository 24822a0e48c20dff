#!/bin/sh
# The host's instructions per character and per wake of fwx in real time, counted by callgrind:
# a whole download of the short payload at 9,600 bit/s over a pty against the standalone modem,
# slow enough that fwx keeps to the line under callgrind. Only the program's run is counted
# (not the start nor the end of the process). The count does not depend on the machine's load,
# as the CPU time that bench_realtime measures does, so two builds can be told apart by one
# run each; what a wake costs beyond the count (the system's part, the caches) is
# bench_realtime's to measure.
#
#   bench/realtime_instructions.sh [build folder]
#
# Needs valgrind and the build's short payload executables (build/short/fwx, fwx-modem).
set -eu

build=${1:-build}
fwx="$build/short/fwx"
modem="$build/short/fwx-modem"
for program in "$fwx" "$modem"; do
    if [ ! -x "$program" ]; then
        echo "realtime_instructions: no $program; build the default preset first" >&2
        exit 2
    fi
done
command -v valgrind >/dev/null || {
    echo "realtime_instructions: valgrind is needed (Debian package valgrind)" >&2
    exit 2
}

work=$(mktemp -d)
modem_pid=
finish() {
    if [ -n "$modem_pid" ]; then
        kill -TERM "$modem_pid" 2>/dev/null || true
        wait "$modem_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT INT TERM

"$modem" --report="$work/report" >"$work/modem.txt" 2>&1 &
modem_pid=$!
pty=
tries=0
while [ -z "$pty" ] && [ $tries -lt 200 ]; do
    pty=$(sed -n 's/^fwx-modem: serving \(.*\)$/\1/p' "$work/modem.txt")
    [ -n "$pty" ] || sleep 0.01
    tries=$((tries + 1))
done
if [ -z "$pty" ]; then
    echo "realtime_instructions: fwx-modem did not start" >&2
    exit 1
fi

FWX_COM2="$pty" FWX_ALLOW_TEST_IMAGE=1 valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    --toggle-collect='fwxMain(int, char**)' \
    "$fwx" /q /b=9600 </dev/null >/dev/null 2>"$work/valgrind.txt" || {
    echo "realtime_instructions: fwx failed" >&2
    cat "$work/valgrind.txt" >&2
    exit 1
}
kill -TERM "$modem_pid"
wait "$modem_pid" || true
modem_pid=

instructions=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/valgrind.txt")
# Each wait of the machine on the host is one call of the host clock's wait.
waits=$(callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" 2>/dev/null |
    sed -n 's/.*=> .*HostRealTime::waitFor(long) (\([0-9,]*\)x).*/\1/p' | tr -d , |
    awk '{ n += $1 } END { print n + 0 }')
awk -v i="$instructions" -v w="$waits" -v report="$work/report" 'BEGIN {
    while ((getline line < report) > 0) {
        if (line ~ /^stage [12] stream bytes: /) { split(line, f, ": "); characters += f[2] }
        if (line ~ /^stage [12] line busy: /) { split(line, f, ": "); busy = busy " " f[2] }
    }
    if (characters == 0 || i == 0) { print "realtime_instructions: the run gave no count"; exit 1 }
    printf "real time at 9600 bit/s: %.1f M instructions, %d characters, %.0f per character; %d waits, %.0f per wait (line busy%s %%)\n",
        i / 1e6, characters, i / characters, w, (w > 0 ? i / w : 0), busy
}'
