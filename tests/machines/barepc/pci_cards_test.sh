#!/usr/bin/env bash
# The PCI serial cards the bare PC finds: fwx.pcilist lists each UART with its base and IRQ
# (a card of one port on the root bus, one of two ports in a single range behind a PCIe root
# port) and ends 0; fwx.pci without a card says so and ends 64 before the program starts.
# With the first card's interrupt line as firmware that routed nothing leaves it (see
# pci_lines_kernel.cpp), the list says so, fwx.pci takes the second card and says on the
# screen which it skipped, /a= with the first card's base is said on the screen too, and with
# neither card routed fwx.pci refuses both.
#
#   pci_cards_test.sh QEMU KERNEL LINES_KERNEL
set -euo pipefail
qemu=$1 kernel=$2 lines_kernel=$3
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1:" >&2; cat "$work/stdout" >&2; exit 1; }
cards=(-M q35 -chardev null,id=a -device pci-serial,chardev=a
  -device pcie-root-port,id=rootport,chassis=1 -chardev null,id=b -chardev null,id=c
  -device pci-serial-2x,bus=rootport,chardev1=b,chardev2=c)

"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.pcilist -- "${cards[@]}"
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 0 ] || fail "fwx.pcilist did not end 0"
grep -qE '^  00:0[0-9A-F]\.0 1B36:0002  /a=[0-9A-F]+  IRQ (9|1[0-5])$' "$work/stdout" ||
  fail "no pci-serial on the root bus"
[ "$(grep -cE '^  01:00\.0 1B36:0003  /a=[0-9A-F]+  IRQ (9|1[0-5])$' "$work/stdout")" = 2 ] ||
  fail "not the two ports of the pci-serial-2x behind the root port"
first=$(grep -oE '01:00\.0 1B36:0003  /a=[0-9A-F]+' "$work/stdout" | head -1 | sed 's/.*=//')
second=$(grep -oE '01:00\.0 1B36:0003  /a=[0-9A-F]+' "$work/stdout" | tail -1 | sed 's/.*=//')
[ $((16#$second - 16#$first)) = 8 ] || fail "the second port is not 8 above the first"
root=$(grep -oE '^  00:0[0-9A-F]\.0 1B36:0002  /a=[0-9A-F]+' "$work/stdout" | sed 's/^  //')
rootName=${root%%  *}
rootBase=${root##*=}
irq=$(grep -oE '^  01:00\.0 1B36:0003  /a=[0-9A-F]+  IRQ [0-9]+' "$work/stdout" | head -1 |
  sed 's/.*IRQ //')

"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.allowtestimage fwx.pci /q
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 64 ] || fail "fwx.pci without a card did not end 64"
grep -qF "fwx-pc: no PCI serial card found" "$work/stdout" || fail "no message for a missing card"

"$here/boot_kernel.sh" "$qemu" "$lines_kernel" "$work" fwx.debugcon fwx.allowtestimage -- "${cards[@]}"
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 0 ] || fail "the lines kernel did not end 0"
expected="PCI serial cards:
  $rootName  /a=$rootBase  no IRQ routed (interrupt line 0xFF): not usable
  01:00.0 1B36:0003  /a=$first  IRQ $irq
  01:00.0 1B36:0003  /a=$second  IRQ $irq
Boot fwx with /a=BASE and /i=2, 3, 4, 5 or 7: the card's IRQ is sent to that one.
fwx.pci takes $first
fwx-pc: fwx.pci skips $rootName: no IRQ routed (interrupt line 0xFF)
fwx-pc: PCI serial card $rootName: no IRQ routed (interrupt line 0xFF)
fwx-pc: the PCI serial card $rootName has no IRQ routed (interrupt line 0xFF): the program needs the UART's interrupt
fwx-pc: the PCI serial card 01:00.0 1B36:0003 has no IRQ routed (interrupt line 0x00): the program needs the UART's interrupt
fwx.pci refused
(no notice)"
[ "$(tr -d '\r' <"$work/stdout")" = "$expected" ] ||
  { diff <(echo "$expected") <(tr -d '\r' <"$work/stdout") >&2 || true; exit 1; }
