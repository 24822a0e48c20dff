// The stack of the tests' small DOS programs: 1 KiB at the end of the load module, where the
// MZ header's SS:SP points.

    .section .bss16, "aw"
    .align 16
    .skip 1024
    .global realModeStackTop
realModeStackTop:

    .section .note.GNU-stack, "", @progbits
