// What every interrupt stub ends in: the stub has pushed a zero where the CPU pushes no error
// code, then the vector number; this saves the general registers and calls interruptDispatch
// with a pointer to that frame, and on return puts the registers back and returns with iret
// (flags, and so the interrupt flag, restored).

    .section .text
    .global interruptCommon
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
