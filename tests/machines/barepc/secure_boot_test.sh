#!/usr/bin/env bash
# With UEFI's Secure Boot on (Debian's OVMF with Microsoft's keys enrolled), the firmware
# refuses the boot image: its GRUB and the kernel are not signed. The firmware says so on its
# console, which it also writes to the serial port at 0x3F8; the kernel never runs.
#
#   secure_boot_test.sh QEMU_X86_64 IMAGE
set -euo pipefail
qemu=$1 image=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp /usr/share/OVMF/OVMF_VARS_4M.ms.fd "$work/vars.fd"
: >"$work/console"
: >"$work/stdout"
"$qemu" -M q35,smm=on -global driver=cfi.pflash01,property=secure,value=on -m 128 \
  -nodefaults -display none -vga std -no-reboot \
  -drive if=pflash,format=raw,unit=0,readonly=on,file=/usr/share/OVMF/OVMF_CODE_4M.secboot.fd \
  -drive if=pflash,format=raw,unit=1,file="$work/vars.fd" -cdrom "$image" -boot d \
  -chardev file,id=console,path="$work/console" -device isa-serial,iobase=0x3f8,irq=4,chardev=console \
  -chardev file,id=stdout,path="$work/stdout" -device isa-debugcon,iobase=0xe9,chardev=stdout &
pid=$!
for _ in $(seq 600); do
  if tr -d '\000' <"$work/console" | grep -q "Access Denied"; then
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! tr -d '\000' <"$work/console" | grep -q "Access Denied"; then
  echo "the firmware did not refuse the image; its console:" >&2
  tr -d '\000' <"$work/console" | tail -20 >&2
  exit 1
fi
if [ -s "$work/stdout" ]; then
  echo "the kernel ran under Secure Boot" >&2
  exit 1
fi
