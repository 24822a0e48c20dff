// KEYS.EXE: a small DOS program, built as FWX.EXE's start is, that puts the keys of its
// command tail into the BIOS's key buffer (INT 16h function 05h), as if they had been typed
// before the next program started; ^ and a letter stand for that letter with Ctrl (^C is
// Ctrl-C). Headless DOSBox has no keyboard to type on: this is how a test gives FWX its keys.

    .set PSP_TAIL, 0x80

    .section .text16, "ax"
    .code16
    .global realModeStart
realModeStart:
    movw %ds, %ax                      // the PSP
    movw %ax, %es
    movzbw %es:PSP_TAIL, %cx
    movw $PSP_TAIL + 1, %si
1:  jcxz 3f
    movb %es:(%si), %al
    incw %si
    decw %cx
    cmpb $' ', %al
    je 1b
    cmpb $'^', %al
    jne 2f
    jcxz 3f
    movb %es:(%si), %al
    incw %si
    decw %cx
    andb $0x1F, %al
2:  pushw %cx
    movb %al, %cl
    xorb %ch, %ch                      // no scan code: the character is what FWX reads
    movb $0x05, %ah
    int $0x16
    popw %cx
    jmp 1b
3:  movw $0x4C00, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
