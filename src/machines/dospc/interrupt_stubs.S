// One stub per IDT vector, 16 bytes apart so that vector n's stub is at interruptStubs + 16n,
// for a PC whose 8259 pair stays where DOS and the BIOS keep it (the master's IRQs on vectors
// 8 to 15, the slave's on 0x70 to 0x77): the pair is never initialised again, so no edge that
// a device raised is lost, and a DOS call in real mode finds the IRQs where its handlers are.
// Vectors 8 to 15 are then the CPU's exceptions too. An IRQ is told from an exception by the
// master's in-service register (handlers never nest, so an IRQ in service there is the one
// being taken); 9 (a coprocessor overrun, which no 386 without a coprocessor raises) and 15
// (reserved) are always IRQs, a spurious IRQ 7 among them. Each IRQ goes on as the bare PC's
// stubs give it to interruptDispatch: the master's as 0x20 + IRQ, the slave's as 0x28 + IRQ,
// with a zero error code.

    .set MASTER_COMMAND, 0x20
    .set READ_ISR, 0x0B                // OCW3: the next read gives the in-service register
    .set READ_IRR, 0x0A                // OCW3: back to the request register
    .set MASTER_IRQS, 0x20             // the numbers interruptDispatch takes the IRQs by
    .set SLAVE_IRQS, 0x28

    .section .text
    .align 16
    .global interruptStubs
interruptStubs:
    .set vector, 0
    .rept 256
    .align 16
    .if (vector >= 8) && (vector <= 15)
    pushl $vector
    jmp sharedVector
    .elseif (vector >= 0x70) && (vector <= 0x77)
    pushl $0
    pushl $(SLAVE_IRQS + vector - 0x70)
    jmp interruptCommon
    .else
    .if !((vector == 17) || (vector == 21) || (vector == 29) || (vector == 30))
    pushl $0
    .endif
    pushl $vector
    jmp interruptCommon
    .endif
    .set vector, vector + 1
    .endr

// [ESP]: the vector, 8 to 15; an error code under it only when the CPU raised one of 8 and
// 10 to 14.
sharedVector:
    pushl %eax
    pushl %ecx
    movl 8(%esp), %ecx
    subl $8, %ecx                      // ECX: the IRQ it would be
    cmpl $1, %ecx
    je 1f
    cmpl $7, %ecx
    je 1f
    movb $READ_ISR, %al
    outb %al, $MASTER_COMMAND
    inb $MASTER_COMMAND, %al
    movb %al, %ah
    movb $READ_IRR, %al
    outb %al, $MASTER_COMMAND
    movzbl %ah, %eax
    btl %ecx, %eax
    jc 1f
    popl %ecx                          // an exception with its error code: as it stands
    popl %eax
    jmp interruptCommon
1:  addl $MASTER_IRQS, %ecx          // an IRQ: its number, and a zero error code under it
    movl 4(%esp), %eax
    movl $0, 8(%esp)
    movl %ecx, 4(%esp)
    popl %ecx
    jmp interruptCommon

    .section .note.GNU-stack, "", @progbits
