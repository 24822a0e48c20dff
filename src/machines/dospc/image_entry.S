// The 32-bit image's first bytes: the header the real-mode start reads (its entry, what the
// file holds and what it needs with its zeroed data), then the entry itself, which takes a
// stack of its own and calls dosMain with the gate the start hands over in EBX.

#include "layout.inc"

    .section .image_header, "a"
    .long IMAGE_MAGIC
    .long imageStart
    .long imageFileEnd - IMAGE_BASE
    .long imageMemoryEnd - IMAGE_BASE

    .section .bss
    .align 16
imageStackBottom:
    .skip 16384
imageStackTop:

    .section .text
    .global imageStart
    .type imageStart, @function
imageStart:
    movl $imageStackTop, %esp
    cld
    pushl $0                           // a clean frame chain for debuggers
    pushl %ebx
    call dosMain
1:  cli
    hlt
    jmp 1b

    .section .note.GNU-stack, "", @progbits
