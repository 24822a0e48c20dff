#!/usr/bin/env bash
# Builds the initramfs of the kernel-drivers suite: busybox, the guest's /init, the kernel's
# USB serial modules (xHCI and ftdi_sio, with what they need, in the order they load), and the
# executables given, each with the shared libraries it links and the dynamic loader, so that
# the guest runs the very executables the build made. Debugging information is left out.
#
#   make_initramfs.sh OUTPUT MODULES_DIR BUSYBOX INIT EXECUTABLE...
#
# MODULES_DIR is the kernel's /lib/modules/RELEASE; OBJCOPY and LDD, when set, name the tools. The archive is a newc cpio, uncompressed:
# the guest boots under emulation, where unpacking costs less than inflating.
set -euo pipefail

if [ $# -lt 5 ]; then
  echo "usage: make_initramfs.sh OUTPUT MODULES_DIR BUSYBOX INIT EXECUTABLE..." >&2
  exit 64
fi
output=$1
modules=$2
busybox=$3
init=$4
shift 4
objcopy=${OBJCOPY:-objcopy}
ldd=${LDD:-ldd}

tree=$(mktemp -d "${output}.tree.XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{bin,dev,proc,sys,tmp,lib/modules}

cp "$busybox" "$tree/bin/busybox"
cp "$init" "$tree/init"
chmod 755 "$tree/init" "$tree/bin/busybox"

# The modules in load order: each one's dependencies (modules.dep lists them nearest first)
# before it, each once.
declare -A loaded=()
order=()
add_module() {
  local name=$1 line path dependency
  line=$(grep -E "(^|/)${name}\.ko(\.[a-z]+)?:" "$modules/modules.dep" || true)
  if [ -z "$line" ]; then
    echo "make_initramfs.sh: no module $name in $modules" >&2
    exit 1
  fi
  path=${line%%:*}
  local -a dependencies
  read -r -a dependencies <<<"${line#*:}"
  local i
  for ((i = ${#dependencies[@]} - 1; i >= 0; i--)); do
    dependency=$(basename "${dependencies[i]}")
    add_module "${dependency%%.ko*}"
  done
  if [ -z "${loaded[$path]:-}" ]; then
    loaded[$path]=1
    order+=("$path")
  fi
}
for module in xhci-pci ftdi_sio; do
  add_module "$module"
done
for path in "${order[@]}"; do
  case "$path" in
    *.ko) cp "$modules/$path" "$tree/lib/modules/" ;;
    *)
      echo "make_initramfs.sh: $path is compressed; busybox insmod takes plain modules" >&2
      exit 1
      ;;
  esac
  basename "$path" >>"$tree/lib/modules/order"
done

# Each executable and every library it links, at the paths the loader looks for them.
for executable in "$@"; do
  "$objcopy" --strip-debug "$executable" "$tree/bin/$(basename "$executable")"
  "$ldd" "$executable" | while read -r first second third _; do
    library=
    if [ "$second" = "=>" ] && [ -n "$third" ] && [ "${third#/}" != "$third" ]; then
      library=$third
    elif [ "${first#/}" != "$first" ]; then
      library=$first # the dynamic loader
    fi
    if [ -n "$library" ] && [ ! -e "$tree$library" ]; then
      mkdir -p "$tree$(dirname "$library")"
      "$objcopy" --strip-debug "$(readlink -f "$library")" "$tree$library"
    fi
  done
done
(cd "$tree" && find . -mindepth 1 | LC_ALL=C sort | "$busybox" cpio -o -H newc 2>/dev/null) \
  >"$output.part"
mv "$output.part" "$output"
