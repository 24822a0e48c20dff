#!/usr/bin/env bash
# What the machine changes for a PCI card's interrupt (the card's 8259 input set to level mode
# in the edge/level register, the card's I/O decoding and interrupt enabled in its command
# register) is as it was found once the machine has ended: QEMU, without its exit device,
# stays up after the exit code, and its monitor reads the 8259s' edge/level registers and,
# through the configuration ports, the command register (see pci_route_kernel.cpp).
#
#   pci_route_test.sh QEMU ROUTE_KERNEL
set -euo pipefail
qemu=$1 kernel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v "$qemu" >/dev/null || { echo "pci_route_test: $qemu not found" >&2; exit 2; }
: >"$work/stdout"
: >"$work/exit"
found() {  # the kernel's "found" line, once it has written it
  tr -d '\r' <"$work/stdout" | sed -n 's/^found //p'
}
monitor() {
  for _ in $(seq 600); do
    [ -s "$work/exit" ] && break
    sleep 0.1
  done
  echo "info pic"
  read -r address _ <<<"$(found)"
  echo "o/w 0xcf8 0x${address:-0}"
  echo "i/w 0xcfc"
  echo "quit"
}
monitor | timeout 90 "$qemu" -kernel "$kernel" -append "fwx.debugcon fwx.allowtestimage" -nodefaults -display none \
  -vga std -monitor stdio \
  -chardev file,id=stdout,path="$work/stdout" -device isa-debugcon,iobase=0xe9,chardev=stdout \
  -chardev file,id=exit,path="$work/exit" -device isa-debugcon,iobase=0xea,chardev=exit \
  -chardev null,id=card -device pci-serial,chardev=card |
  sed 's/\x1b\[[0-9;]*[A-Za-z]//g' | tr -d '\r' >"$work/monitor"

fail() { echo "$1" >&2; cat "$work/stdout" "$work/monitor" >&2; exit 1; }
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 0 ] || fail "the kernel did not end 0"
[ "$(tr -d '\r' <"$work/stdout" | tail -n +2)" = $'level-triggered during the run\ndecoding and interrupt on during the run' ] ||
  fail "the routing did not change the registers during the run"
read -r _ command master slave <<<"$(found)"
after_master=$(sed -n 's/^pic0: .*elcr=\([0-9a-f]*\).*/\1/p' "$work/monitor")
after_slave=$(sed -n 's/^pic1: .*elcr=\([0-9a-f]*\).*/\1/p' "$work/monitor")
after_command=$(sed -n 's/^port.\[0x0cfc\] = 0x\([0-9a-f]*\)$/\1/p' "$work/monitor")
[ -n "$after_master" ] && [ -n "$after_slave" ] && [ -n "$after_command" ] ||
  fail "the monitor did not answer"
[ $((16#$after_master)) = $((16#$master)) ] && [ $((16#$after_slave)) = $((16#$slave)) ] ||
  fail "the edge/level registers are $after_master $after_slave after the run, not $master $slave"
[ $((16#$after_command & 0xFFFF)) = $((16#$command)) ] ||
  fail "the command register is $after_command after the run, not $command"
