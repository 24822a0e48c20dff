// A DOS call from the 32-bit image: the CPU leaves paging and protected mode through the
// 16-bit descriptors, issues INT 21h in real mode with the registers in the gate (and with
// the real-mode interrupt table, so the IRQs DOS and the BIOS handle during the call reach
// their handlers), stores the registers and flags it returns back in the gate, and comes back
// to the image's stack and IDT. Called as a C procedure without arguments; it keeps every
// register and the flags. The image masks its own IRQs around the call (dos_gate.cpp): the
// 8259 keeps their edges until it comes back.

#include "layout.inc"

    .section .text16, "ax"
    .code32
    .global realModeCall32
realModeCall32:
    pushal
    pushfl
    cli
    call 1f
1:  popl %ebp
    subl $1b, %ebp                     // EBP: the start's segment as a linear address
    movl %esp, savedStack(%ebp)
    sidt programIdt(%ebp)
    leal backIn32(%ebp), %eax
    movl %eax, farToBackIn32(%ebp)
    ljmp $CODE16, $in16

    .code16
in16:
    LOAD_DATA_SEGMENTS DATA16
    movl $realModeStackTop, %esp
    movl %cr0, %eax
    andl $0x7FFFFFFE, %eax             // paging and protection off at once
    movl %eax, %cr0
    pushw gate + GATE_SEGMENT
    pushw $inRealMode
    lretw

inRealMode:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    lidtl realModeIvt
    movw gate + GATE_BX, %bx
    movw gate + GATE_CX, %cx
    movw gate + GATE_DX, %dx
    movw gate + GATE_SI, %si
    movw gate + GATE_DI, %di
    movw gate + GATE_ES, %es
    movw gate + GATE_AX, %ax
    pushw gate + GATE_DS
    popw %ds
    int $0x21
    pushf
    cli
    movw %ax, %cs:gate + GATE_AX
    movw %bx, %cs:gate + GATE_BX
    movw %cx, %cs:gate + GATE_CX
    movw %dx, %cs:gate + GATE_DX
    movw %si, %cs:gate + GATE_SI
    movw %di, %cs:gate + GATE_DI
    movw %ds, %cs:gate + GATE_DS
    movw %es, %cs:gate + GATE_ES
    popw %cs:gate + GATE_FLAGS
    movw %cs, %ax
    movw %ax, %ds
    movl %cr0, %eax
    orl $0x80000001, %eax
    movl %eax, %cr0
    ljmpl *farToBackIn32

    .code32
backIn32:
    LOAD_DATA_SEGMENTS DATA32
    call 2f
2:  popl %ebp
    subl $2b, %ebp
    movl savedStack(%ebp), %esp
    lidt programIdt(%ebp)
    popfl
    popal
    ret

    .section .data16, "aw"
    .align 4
savedStack:
    .long 0
programIdt:
    .word 0
    .long 0
    .align 4
farToBackIn32:
    .long 0
    .word CODE32
realModeIvt:
    .word 0x3FF
    .long 0

    .section .note.GNU-stack, "", @progbits
