// Standard output for the tests' small DOS programs, through DOS: a '$'-terminated text
// (say, DX its offset), one character (sayCharacter, DL), a space, CR LF (sayLine), and AL
// or AX in hex digits (sayByte, sayWord). Each keeps every register but DX.

    .section .text16, "ax"
    .code16
    .global say, sayCharacter, saySpace, sayLine, sayByte, sayWord
sayWord:
    pushw %ax
    movb %ah, %al
    call sayByte
    popw %ax
sayByte:
    pushw %ax
    shrb $4, %al
    call sayDigit
    popw %ax
    pushw %ax
    andb $0x0F, %al
    call sayDigit
    popw %ax
    ret
sayDigit:
    movb %al, %dl
    addb $'0', %dl
    cmpb $'9', %dl
    jbe sayCharacter
    addb $'A' - '9' - 1, %dl
sayCharacter:
    pushw %ax
    movb $0x02, %ah
    int $0x21
    popw %ax
    ret
saySpace:
    movb $' ', %dl
    jmp sayCharacter
sayLine:
    movw $lineEnd, %dx
say:
    pushw %ax
    movb $0x09, %ah
    int $0x21
    popw %ax
    ret

    .section .data16, "aw"
lineEnd:
    .ascii "\r\n$"

    .section .note.GNU-stack, "", @progbits
