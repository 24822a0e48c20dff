#!/usr/bin/env bash
# I/O APIC pins left unmasked by the firmware, on QEMU's q35 PC: the machine masks them for the
# run, the 8259's interrupts still arrive, and they are unmasked at the end (see
# io_apic_kernel.cpp).
#
#   io_apic_test.sh QEMU IO_APIC_KERNEL
set -euo pipefail
qemu=$1 kernel=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.allowtestimage -- -M q35
expected=$'pins 0 and 16 masked as the firmware left them\npins 0 and 16 masked for the run\nticks through the 8259\npins 0 and 16 unmasked again'
[ "$(tr -d '\r' <"$work/stdout")" = "$expected" ] || { cat "$work/stdout" >&2; exit 1; }
