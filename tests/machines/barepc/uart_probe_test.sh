#!/usr/bin/env bash
# The UART at 0x2F8 read by the same register probe on the PC model and on QEMU's UART (the
# bare PC kernel with the probe as its program): every step reads the same, but for the
# differences known and kept:
# - lsr-after-write: QEMU's UART sends a byte the moment it is written (LSR at once shows it
#   received in loopback); the model, as an 8250, holds it a character time in the shift
#   register (THRE set, TEMT clear).
# - msr-loop-*: in loopback QEMU's MSR shows the looped lines but never their delta bits; the
#   model sets DCTS, DDSR, TERI and DDCD as the 8250 does when MCR changes the looped inputs.
#
#   uart_probe_test.sh QEMU PROBE_KERNEL PROBE_ON_MODEL
set -euo pipefail
qemu=$1 kernel=$2 model=$3
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$model" >"$work/model"
"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.allowtestimage -- \
  -chardev null,id=line -device isa-serial,iobase=0x2f8,irq=3,chardev=line
known='^(lsr-after-write|msr-loop-all|msr-loop-none) '
[ "$(wc -l <"$work/model")" -eq "$(wc -l <"$work/stdout")" ] && [ "$(wc -l <"$work/model")" -gt 20 ] ||
  { paste "$work/model" "$work/stdout" >&2; exit 1; }
diff <(grep -Ev "$known" "$work/model") <(grep -Ev "$known" "$work/stdout") >&2
