#!/usr/bin/env bash
# Runs the fuzz targets of build-fuzz/ (cmake --preset fuzz && cmake --build --preset fuzz),
# each for SECONDS (default 20) on its corpus in fuzz/corpus/<what>, at most JOBS at a time
# (default 4), under nice. New inputs go to build-fuzz/fuzz-work/<what>, a failing input to
# build-fuzz/fuzz-artifacts/, each target's log to build-fuzz/fuzz-logs/<what>.log. Exits 1
# when any target found a fault. With FWX_FUZZ_FORK=N each target runs in libFuzzer's fork
# mode with N worker processes (for long runs on a machine with cores to spare); the figures
# printed are then the workers' sums. With FWX_FUZZ_RUNS=N each target stops after N
# executions, or at SECONDS if that comes first.
#   [FWX_FUZZ_FORK=N] [FWX_FUZZ_RUNS=N] fuzz/run.sh [SECONDS] [JOBS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(options script hexfile pack_store modem_bytes sim_options host_settings station_settings
  boot_line)
fork=${FWX_FUZZ_FORK:-0}
runs=${FWX_FUZZ_RUNS:-}
mkdir -p build-fuzz/fuzz-artifacts build-fuzz/fuzz-logs

run_one() {
  local what=$1
  mkdir -p "build-fuzz/fuzz-work/$what"
  local mode=()
  [ "$fork" -gt 0 ] && mode=(-fork="$fork")
  [ -n "$runs" ] && mode+=(-runs="$runs")
  local began=$SECONDS
  nice -n 15 "build-fuzz/fuzz/fuzz_$what" "${mode[@]}" -max_total_time="$seconds" -timeout=60 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/fuzz-artifacts/$what-" \
    "build-fuzz/fuzz-work/$what" "fuzz/corpus/$what" >"build-fuzz/fuzz-logs/$what.log" 2>&1
  local rc=$?
  local stats execs
  stats=$(grep -E '^#[0-9]+.*(DONE|cov:)' "build-fuzz/fuzz-logs/$what.log" | tail -1)
  if [ "$fork" -gt 0 ]; then
    execs=$(sed -nE 's/^#([0-9]+): cov:.*/\1/p' "build-fuzz/fuzz-logs/$what.log" | tail -1)
  else
    execs=$(grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz-logs/$what.log" | awk '{print $2}')
  fi
  echo "fuzz_$what: exit $rc, ${execs:-?} executions in $((SECONDS - began)) s, $stats"
  return $rc
}

failed=0
running=0
for what in "${targets[@]}"; do
  run_one "$what" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
