#!/usr/bin/env bash
# The bare PC's own endings: a CPU exception is named on the debug console and ends the
# machine with exit code 70; a boot word of the machine's that it does not know ends it with
# 64 before the program starts.
#
#   fault_test.sh QEMU FAULT_KERNEL KERNEL [QEMU options (a machine, a CPU)...]
set -euo pipefail
qemu=$1 fault_kernel=$2 kernel=$3
shift 3
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

exit_code() { od -An -tu1 "$work/exit" | tr -d ' \n'; }

"$here/boot_kernel.sh" "$qemu" "$fault_kernel" "$work" fwx.debugcon fwx.allowtestimage -- "$@"
grep -q '^before the fault$' "$work/stdout" || { cat "$work/stdout" >&2; exit 1; }
grep -q '^fwx-pc: CPU exception 6 (invalid opcode) at 00[0-9A-F]\{6\}, error code 0$' "$work/stdout" ||
  { echo "no exception line in:" >&2; cat "$work/stdout" >&2; exit 1; }
! grep -q 'after the fault' "$work/stdout" || { echo "the program went on" >&2; exit 1; }
[ "$(exit_code)" = "70" ] || { echo "exit code byte '$(exit_code)', expected 70" >&2; exit 1; }

"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" /? fwx.debugcon fwx.nonsense -- "$@"
[ "$(cat "$work/stdout")" = "fwx-pc: unknown boot word fwx.nonsense" ] ||
  { cat "$work/stdout" >&2; exit 1; }
[ "$(exit_code)" = "64" ] || { echo "exit code byte '$(exit_code)', expected 64" >&2; exit 1; }
