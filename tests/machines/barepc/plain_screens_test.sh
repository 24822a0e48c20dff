#!/usr/bin/env bash
# The machine's screen of two values on framebuffers of RAM (see plain_screens_kernel.cpp): one
# of 8 bits a pixel written with two palette entries and nothing past its end, as the kernel
# checks itself; one above 4 GiB drawn on through paging, whose bytes, read by QEMU's monitor
# after the exit code (QEMU without its exit device stays up), hold the kernel's line and the
# line of the end. That on QEMU's 32-bit CPU with PSE-36, whose physical addresses are then 36
# bits wide. Without PSE-36 they are 32 bits wide, PAE or not: the machine then draws nothing
# above 4 GiB rather than fault on an address the CPU lacks.
#
#   plain_screens_test.sh QEMU PLAIN_SCREENS_KERNEL PLAIN_SCREEN_TEXT
set -euo pipefail
qemu=$1 kernel=$2 text=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v "$qemu" >/dev/null || { echo "plain_screens_test: $qemu not found" >&2; exit 2; }
boot() {  # boot CPU: the framebuffer's bytes in $work/framebuffer once the machine has ended
  : >"$work/stdout"
  : >"$work/exit"
  rm -f "$work/framebuffer"
  monitor | timeout 90 "$qemu" -kernel "$kernel" -append "fwx.debugcon fwx.allowtestimage" \
    -m 4160M -cpu "$1" -nodefaults -display none -vga std -monitor stdio \
    -chardev file,id=stdout,path="$work/stdout" -device isa-debugcon,iobase=0xe9,chardev=stdout \
    -chardev file,id=exit,path="$work/exit" -device isa-debugcon,iobase=0xea,chardev=exit >/dev/null
  [ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 0 ] || fail "the kernel did not end 0 on $1"
  [ -s "$work/framebuffer" ] || fail "the monitor saved no framebuffer"
  "$text" --pixels 640 480 "$work/framebuffer" >"$work/screen"
}
monitor() {
  for _ in $(seq 600); do
    [ -s "$work/exit" ] && break
    sleep 0.1
  done
  echo "pmemsave 0x100000000 $((640 * 480 * 4)) \"$work/framebuffer\""
  echo "quit"
}
fail() { echo "$1" >&2; cat "$work/stdout" >&2; [ -f "$work/screen" ] && cat "$work/screen" >&2; exit 1; }

boot qemu32,+pse36
[ "$(head -n 1 "$work/stdout" | tr -d '\r')" = "8 bits: two values, nothing past the end" ] ||
  fail "the 8-bit screen wrote other values or past its end"
[ "$(head -n 1 "$work/screen")" = "drawn above 4 GiB" ] || fail "the line is not on the framebuffer"
grep -qF "fwx ended with exit code 0. Press a key to restart the PC." "$work/screen" ||
  fail "the end's line is not on the framebuffer"
boot qemu32
[ -z "$(tr -d '\n' <"$work/screen")" ] || fail "drawn with 32-bit physical addresses"
