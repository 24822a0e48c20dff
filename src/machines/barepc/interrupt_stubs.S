// One stub per IDT vector, 16 bytes apart so that vector n's stub is at interruptStubs + 16n.
// Each pushes a zero where the CPU pushes no error code, then the vector number, saves the
// general registers and calls interruptDispatch with a pointer to that frame; on return it
// puts the registers back and returns with iret (flags, and so the interrupt flag, restored).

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

interruptCommon:
    pushal
    cld
    pushl %esp
    call interruptDispatch
    addl $4, %esp
    popal
    addl $8, %esp                      // vector number and error code
    iret

    .section .note.GNU-stack, "", @progbits
