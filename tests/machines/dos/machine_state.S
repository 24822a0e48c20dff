// MACHINE.EXE: a small DOS program, built as FWX.EXE's start is (the same MZ header and
// linker script), that writes to standard output what a program run before it could have
// left changed: the timer's rate (channel 0's largest count over a whole period of the BIOS
// tick: its reload value, whose high byte is FF at the BIOS's 18.2 Hz), the 8259 masks, the
// interrupt vectors of both 8259s' IRQs, of the tick hook and of DOS's Ctrl-C and critical
// error handlers, the BIOS keyboard flags and the cursor shape. Run before and after FWX in
// one DOSBox, the two texts must be the same.

    .set BIOS_DATA, 0x40
    .set TICK_COUNT, 0x6C
    .set KEYBOARD_FLAGS, 0x17
    .set CURSOR_SHAPE, 0x60

    .section .text16, "ax"
    .code16
    .global realModeStart
realModeStart:
    movw %cs, %ax
    movw %ax, %ds
    cld

    // The largest count of channel 0 until the tick count has moved twice (a whole period),
    // or some millions of reads when no tick comes.
    movw $BIOS_DATA, %ax
    movw %ax, %es
    xorw %bx, %bx
    movw $2, %bp
    movl $4000000, %edi
    sti
    movw %es:TICK_COUNT, %si
1:  movb $0x00, %al                    // latch channel 0
    outb %al, $0x43
    inb $0x40, %al
    movb %al, %cl
    inb $0x40, %al
    movb %al, %ch
    cmpw %bx, %cx
    jbe 2f
    movw %cx, %bx
2:  decl %edi
    jz 3f
    cmpw %es:TICK_COUNT, %si
    je 1b
    movw %es:TICK_COUNT, %si
    decw %bp
    jnz 1b
3:  movw $timerText, %dx
    call say
    movb %bh, %al
    call sayByte
    call sayLine

    movw $picText, %dx
    call say
    inb $0x21, %al
    call sayByte
    call saySpace
    inb $0xA1, %al
    call sayByte
    call sayLine

    movb $0x08, %cl
4:  call sayVector
    incb %cl
    cmpb $0x10, %cl
    jne 4b
    movb $0x1C, %cl
    call sayVector
    movb $0x23, %cl
    call sayVector
    movb $0x24, %cl
    call sayVector
    movb $0x70, %cl
5:  call sayVector
    incb %cl
    cmpb $0x78, %cl
    jne 5b

    movw $keyboardText, %dx
    call say
    movb %es:KEYBOARD_FLAGS, %al
    call sayByte
    call sayLine
    movw $cursorText, %dx
    call say
    movw %es:CURSOR_SHAPE, %ax
    call sayWord
    call sayLine

    movw $0x4C00, %ax
    int $0x21

// CL: the vector, said as "VECTOR nn ssss:oooo".
sayVector:
    pushw %es
    movw $vectorText, %dx
    call say
    movb %cl, %al
    call sayByte
    call saySpace
    xorw %ax, %ax
    movw %ax, %es
    movzbw %cl, %si
    shlw $2, %si
    movw %es:2(%si), %ax
    call sayWord
    movb $':', %dl
    call sayCharacter
    movw %es:(%si), %ax
    call sayWord
    call sayLine
    popw %es
    ret

    .section .data16, "aw"
timerText:
    .ascii "TIMER $"
picText:
    .ascii "PIC $"
vectorText:
    .ascii "VECTOR $"
keyboardText:
    .ascii "KEYBOARD $"
cursorText:
    .ascii "CURSOR $"

    .section .note.GNU-stack, "", @progbits
