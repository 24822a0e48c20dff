#!/usr/bin/env bash
# Boots the bare PC kernel in QEMU as the machine's own tests need it: no default devices, no
# display, the debug console on port 0xE9 and the exit code console on port 0xEA written to
# files, the exit device at 0xF4. Writes OUT/stdout (what the kernel wrote to 0xE9) and
# OUT/exit (the byte on 0xEA; empty when none came).
#
#   boot_kernel.sh QEMU KERNEL OUT [words after the kernel's path...] [-- QEMU options...]
set -euo pipefail
qemu=$1 kernel=$2 out=$3
shift 3
words=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  words+=("$1")
  shift
done
[ $# -gt 0 ] && shift
command -v "$qemu" >/dev/null || { echo "boot_kernel: $qemu not found" >&2; exit 2; }
: >"$out/stdout"
: >"$out/exit"
status=0
timeout 60 "$qemu" -kernel "$kernel" -append "${words[*]}" -nodefaults -display none -no-reboot \
  -vga std \
  -chardev file,id=stdout,path="$out/stdout" -device isa-debugcon,iobase=0xe9,chardev=stdout \
  -chardev file,id=exit,path="$out/exit" -device isa-debugcon,iobase=0xea,chardev=exit \
  -device isa-debug-exit,iobase=0xf4,iosize=1 "$@" || status=$?
# QEMU ends with (byte << 1) | 1 through the exit device; anything else means it did not.
if [ $((status & 1)) -ne 1 ]; then
  echo "boot_kernel: QEMU ended with status $status, not through the exit device" >&2
  exit 1
fi
