#!/usr/bin/env bash
# A framebuffer the kernel cannot draw its colours on, as GRUB under a BIOS hands one over with
# gfxpayload=640x480x8 (8 bits a pixel, indexed): the machine ends with exit code 69 before the
# program starts, and says why on that screen too, in the palette's brightest and darkest
# values, with the line of the end and its key. QEMU, without its exit device, stays up after
# the exit code; its screen dump is read back as text (plain-screen-text).
#
# GRUB under a BIOS leaves a kernel in text mode unless its multiboot header asks for a video
# mode, which the kernel's does not: the copy booted here gets a second header that asks for
# one, in the zeros between the ELF headers and the code, where GRUB finds it first.
#
#   plain_screen_test.sh QEMU GRUB_MKRESCUE KERNEL PLAIN_SCREEN_TEXT
set -euo pipefail
qemu=$1 mkrescue=$2 kernel=$3 text=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v "$qemu" >/dev/null || { echo "plain_screen_test: $qemu not found" >&2; exit 2; }
mkdir -p "$work/tree/boot/grub"
cp "$kernel" "$work/tree/boot/fwx-pc"
# Magic, flags (page-aligned modules, memory information, video mode), checksum, five unused
# addresses, then a linear mode of 640x480 pixels at 8 bits.
header='\x02\xb0\xad\x1b\x07\x00\x00\x00\xf7\x4f\x52\xe4'
header+=$(printf '%.0s\\x00' $(seq 24))
header+='\x80\x02\x00\x00\xe0\x01\x00\x00\x08\x00\x00\x00'
[ "$(od -An -v -tx1 -j 2048 -N 48 "$kernel" | tr -d ' \n')" = "$(printf '%096d' 0)" ] ||
  { echo "plain_screen_test: no room for a second multiboot header in $kernel" >&2; exit 1; }
printf "$header" | dd of="$work/tree/boot/fwx-pc" bs=1 seek=2048 conv=notrunc status=none
cat >"$work/tree/boot/grub/grub.cfg" <<'EOF'
set timeout=0
insmod vbe
menuentry "fwx on an indexed framebuffer" {
    set gfxpayload=640x480x8
    multiboot /boot/fwx-pc fwx fwx.debugcon
    boot
}
EOF
"$mkrescue" --output="$work/image.iso" "$work/tree" >"$work/mkrescue.log" 2>&1 ||
  { cat "$work/mkrescue.log" >&2; exit 1; }
: >"$work/stdout"
: >"$work/exit"
monitor() {
  for _ in $(seq 600); do
    [ -s "$work/exit" ] && break
    sleep 0.1
  done
  echo "screendump $work/screen.ppm"
  echo "quit"
}
monitor | timeout 90 "$qemu" -cdrom "$work/image.iso" -boot d -nodefaults -display none \
  -vga std -monitor stdio \
  -chardev file,id=stdout,path="$work/stdout" -device isa-debugcon,iobase=0xe9,chardev=stdout \
  -chardev file,id=exit,path="$work/exit" -device isa-debugcon,iobase=0xea,chardev=exit >/dev/null

refusal="fwx-pc: the screen's framebuffer (type 0, 640x480, 8 bits a pixel) is not one this kernel can draw on"
fail() { echo "$1" >&2; cat "$work/stdout" >&2; [ -f "$work/screen" ] && cat "$work/screen" >&2; exit 1; }
[ "$(od -An -tu1 "$work/exit" | tr -d ' ')" = 69 ] || fail "the kernel did not end 69"
grep -qF -- "$refusal" "$work/stdout" || fail "no refusal on the debug console"
[ -s "$work/screen.ppm" ] || fail "no screen dump"
"$text" "$work/screen.ppm" >"$work/screen"
[ "$(head -n 2 "$work/screen" | tr -d '\n')" = "$refusal" ] || fail "the refusal is not on the screen"
grep -qF "fwx ended with exit code 69. Press a key to restart the PC." "$work/screen" ||
  fail "the end's line is not on the screen"
