#!/usr/bin/env bash
# The PCI serial cards the bare PC finds: fwx.pcilist lists each UART with its base and IRQ
# (a card of one port on the root bus, one of two ports in a single range behind a PCIe root
# port) and ends 0; fwx.pci without a card says so and ends 64 before the program starts.
#
#   pci_cards_test.sh QEMU KERNEL
set -euo pipefail
qemu=$1 kernel=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1:" >&2; cat "$work/stdout" >&2; exit 1; }

"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.pcilist -- -M q35 \
  -chardev null,id=a -device pci-serial,chardev=a \
  -device pcie-root-port,id=rootport,chassis=1 -chardev null,id=b -chardev null,id=c \
  -device pci-serial-2x,bus=rootport,chardev1=b,chardev2=c
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 0 ] || fail "fwx.pcilist did not end 0"
grep -qE '^  00:0[0-9A-F]\.0 1B36:0002  /a=[0-9A-F]+  IRQ (9|1[0-5])$' "$work/stdout" ||
  fail "no pci-serial on the root bus"
[ "$(grep -cE '^  01:00\.0 1B36:0003  /a=[0-9A-F]+  IRQ (9|1[0-5])$' "$work/stdout")" = 2 ] ||
  fail "not the two ports of the pci-serial-2x behind the root port"
first=$(grep -oE '01:00\.0 1B36:0003  /a=[0-9A-F]+' "$work/stdout" | head -1 | sed 's/.*=//')
second=$(grep -oE '01:00\.0 1B36:0003  /a=[0-9A-F]+' "$work/stdout" | tail -1 | sed 's/.*=//')
[ $((16#$second - 16#$first)) = 8 ] || fail "the second port is not 8 above the first"

"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.pci /q
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 64 ] || fail "fwx.pci without a card did not end 64"
grep -qF "fwx-pc: no PCI serial card found" "$work/stdout" || fail "no message for a missing card"
