#!/usr/bin/env bash
# The bare PC kernel runs on a 386: its code holds no instruction that a later CPU brought
# (486: bswap, cmpxchg, xadd, invd, wbinvd, invlpg; Pentium: cpuid, rdtsc, rdmsr, wrmsr,
# cmpxchg8b, rsm; Pentium Pro and later: cmov and fcmov, fcomi, fucomi, rdpmc, sysenter,
# syscall, ud2, the long nop), and no MMX or SSE register. Only the functions named laterCpu...
# hold such instructions: the kernel calls them once CPUID has been found and names what they
# use.
#
#   i386_only_test.sh OBJDUMP KERNEL
set -euo pipefail
objdump=$1 kernel=$2
later='^(bswap|cmpxchg|cmpxchg8b|xadd|invd|wbinvd|invlpg|cpuid|rdtsc|rdtscp|rdmsr|wrmsr|rsm|'
later+='cmov[a-z]*|fcmov[a-z]*|fcomip?|fucomip?|rdpmc|sysenter|sysexit|syscall|sysret|ud2|'
later+='nop[wl]|prefetch[a-z0-9]*|movnti|[lms]fence|clflush)$'
found=$("$objdump" -d --no-show-raw-insn "$kernel" |
  awk '/^[0-9a-f]+ <.*>:$/ { guarded = ($0 ~ /laterCpu/) } !guarded { print }' |
  awk -F'\t' 'NF >= 2 { split($2, words, " "); print words[1] "\t" $0 }' |
  awk -F'\t' -v later="$later" '$1 ~ later || $0 ~ /%x?mm[0-9]/ { print $0 }' || true)
if [ -n "$found" ]; then
  echo "instructions a 386 does not have:" >&2
  echo "$found" | head -20 >&2
  exit 1
fi
