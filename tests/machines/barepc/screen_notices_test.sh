#!/usr/bin/env bash
# What the bare PC says on its screen before the program starts: no notice with a UART at the
# chosen base; "no UART at 2F8" without one, and at the base /a= or /c= chooses, read as the
# program reads the switches; on a PC without a keyboard controller, that no keys can be read.
#
#   screen_notices_test.sh QEMU NOTICES_KERNEL
set -euo pipefail
qemu=$1 kernel=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
board=(-chardev null,id=line -device isa-serial,iobase=0x2f8,irq=3,chardev=line)

expect() {  # expect TEXT WORDS... [-- QEMU options]
  local text=$1
  shift
  "$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.allowtestimage "$@"
  grep -qF -- "$text" "$work/stdout" || { echo "no '$text' in:" >&2; cat "$work/stdout" >&2; exit 1; }
}
refuse() {  # refuse TEXT WORDS... [-- QEMU options]
  local text=$1
  shift
  "$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.allowtestimage "$@"
  ! grep -qF -- "$text" "$work/stdout" || { echo "'$text' in:" >&2; cat "$work/stdout" >&2; exit 1; }
}

refuse "no UART" -- "${board[@]}"
expect "fwx-pc: no UART at 2F8; the download will find no modem"
expect "fwx-pc: no UART at 3F8" /c=1 -- "${board[@]}"
expect "fwx-pc: no UART at 280" /A=280 -- "${board[@]}"
refuse "no UART" /a=280 /c=2 -- "${board[@]}"
# The switches as the program reads them: the low 16 bits of a longer base, what follows a
# COM port's digit ignored, and nothing after a switch the program refuses.
expect "fwx-pc: no UART at 3F8" /a=103F8 -- "${board[@]}"
expect "fwx-pc: no UART at 3F8" /c=1x -- "${board[@]}"
refuse "no UART" /x /c=1 -- "${board[@]}"
refuse "no keyboard" -- "${board[@]}"
expect "fwx-pc: no keyboard controller found; keys cannot be read (use /p)" -- -M pc,i8042=off "${board[@]}"
