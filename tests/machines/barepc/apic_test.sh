#!/usr/bin/env bash
# The local APIC's LINT0 left masked by the firmware: the machine passes the 8259 through
# for the run and puts LINT0 back at the end (see apic_kernel.cpp).
#
#   apic_test.sh QEMU APIC_KERNEL
set -euo pipefail
qemu=$1 kernel=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/boot_kernel.sh" "$qemu" "$kernel" "$work" fwx.debugcon fwx.allowtestimage
expected=$'ticks as the firmware left it\nno ticks with LINT0 masked\nticks after the pass-through\nLINT0 masked again'
[ "$(tr -d '\r' <"$work/stdout")" = "$expected" ] || { cat "$work/stdout" >&2; exit 1; }
