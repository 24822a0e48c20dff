// One stub per IDT vector, 16 bytes apart so that vector n's stub is at interruptStubs + 16n.
// Each pushes a zero where the CPU pushes no error code, then the vector number, and goes on
// in interruptCommon.

    .section .text
    .align 16
    .global interruptStubs
interruptStubs:
    .set vector, 0
    .rept 256
    .align 16
    .if !((vector == 8) || ((vector >= 10) && (vector <= 14)) || (vector == 17) || (vector == 21) || (vector == 29) || (vector == 30))
    pushl $0
    .endif
    pushl $vector
    jmp interruptCommon
    .set vector, vector + 1
    .endr

    .section .note.GNU-stack, "", @progbits
