#!/usr/bin/env bash
# The usage text on the bare PC: /? gives on the debug console exactly the bytes fwx gives on
# its standard output for /?, and exit code 3. A word of the machine's own (fwx.debugcon)
# never reaches the program: the run would otherwise end with an option error. Every word of
# a long boot line reaches the program: 300 words before the usage switch.
#
#   usage_test.sh QEMU KERNEL FWX [QEMU options (a machine, a CPU)...]
set -euo pipefail
qemu=$1 kernel=$2 fwx=$3
shift 3
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" /? fwx.debugcon -- "$@"
expected_status=0
"$fwx" /? >"$work/expected" || expected_status=$?
[ "$expected_status" -eq 3 ] || { echo "fwx /? ended with $expected_status" >&2; exit 1; }
cmp "$work/expected" "$work/stdout" || { diff <(od -c "$work/expected") <(od -c "$work/stdout") >&2; exit 1; }
code=$(od -An -tu1 "$work/exit" | tr -d ' \n')
[ "$code" = "3" ] || { echo "exit code byte: '$code', expected 3" >&2; exit 1; }

many=()
for _ in $(seq 300); do many+=(/q); done
rm -f "$work/stdout" "$work/exit"
"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" "${many[@]}" /? fwx.debugcon -- "$@"
cmp "$work/expected" "$work/stdout" || { diff <(od -c "$work/expected") <(od -c "$work/stdout") >&2; exit 1; }
code=$(od -An -tu1 "$work/exit" | tr -d ' \n')
[ "$code" = "3" ] || { echo "a long line: exit code byte: '$code', expected 3" >&2; exit 1; }
