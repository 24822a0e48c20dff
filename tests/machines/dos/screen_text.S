// SCREEN.EXE: a small DOS program, built as FWX.EXE's start is, that writes to standard
// output the text screen as it stands (each of the 25 rows of the colour text memory at
// B800:0000 without its trailing spaces, then CR LF) and the cursor the BIOS keeps for DOS
// ("CURSOR cc rr", column and row from 0, in hex). Headless DOSBox shows no screen: this is
// how a test reads what a program drew on the console.

    .set TEXT_SEGMENT, 0xB800
    .set BIOS_DATA, 0x40
    .set CURSOR_PAGE_0, 0x50
    .set COLUMNS, 80
    .set ROWS, 25

    .section .text16, "ax"
    .code16
    .global realModeStart
realModeStart:
    movw %cs, %ax
    movw %ax, %ds
    cld
    movw $TEXT_SEGMENT, %ax
    movw %ax, %es
    xorw %si, %si                      // the row's first cell
    movw $ROWS, %bp
1:  movw %si, %bx                      // BX: past the row's last cell that is not a space
    movw %si, %di
2:  cmpb $' ', %es:(%di)
    je 3f
    leaw 2(%di), %bx
3:  addw $2, %di
    leaw 2 * COLUMNS(%si), %ax
    cmpw %ax, %di
    jne 2b
    movw %si, %di
4:  cmpw %bx, %di
    je 5f
    movb %es:(%di), %dl
    call sayCharacter
    addw $2, %di
    jmp 4b
5:  call sayLine
    addw $2 * COLUMNS, %si
    decw %bp
    jnz 1b

    movw $BIOS_DATA, %ax
    movw %ax, %es
    movw $cursorText, %dx
    call say
    movb %es:CURSOR_PAGE_0, %al
    call sayByte
    call saySpace
    movb %es:CURSOR_PAGE_0 + 1, %al
    call sayByte
    call sayLine
    movw $0x4C00, %ax
    int $0x21

    .section .data16, "aw"
cursorText:
    .ascii "CURSOR $"

    .section .note.GNU-stack, "", @progbits
