// The real-mode start of FWX.EXE. DOS enters it with CS the load module's segment and DS and
// ES the program segment prefix. It checks that the program can run here (a 386 or later, the
// CPU in real mode rather than in virtual 8086 mode under a memory manager or a DPMI host, and
// enough conventional memory), each refusal a line on standard output and an exit code of its
// own; then it moves the 32-bit image to a page boundary above itself, clears its data, maps
// it at 4 MiB with page tables of its own (the first 4 MiB identity-mapped, so the BIOS data
// area, the text screen and this start stay where they are), enters protected mode with the
// GDT below and jumps to the image with EBX pointing at the gate. Nothing above 1 MiB is
// touched, so the A20 line does not matter.

#include "layout.inc"

    .set EXIT_NOT_386, 65
    .set EXIT_VIRTUAL_8086, 66
    .set EXIT_TOO_LITTLE_MEMORY, 67
    .set EXIT_DAMAGED, 68

    .set PSP_MEMORY_TOP, 2             // the PSP's word: the segment past the program's block
    .set PAGE, 4096
    .set PAGE_PRESENT_WRITABLE, 3
    .set TABLE_BYTES, 3 * PAGE         // a page directory and two page tables

    .section .text16, "ax"
    .code16
    .global realModeStart
realModeStart:
    movw %ds, %cs:gate + GATE_PSP
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld

    // An 8086 or 80186 keeps FLAGS bits 12 to 15 set; a 286 in real mode keeps them clear.
    pushf
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je notA386
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %cx
    popf
    testw $0x7000, %ax
    jz notA386

    // The machine status word's PE bit, readable in virtual 8086 mode too: set there.
    smsw %ax
    testb $1, %al
    jnz virtual8086

    cmpl $IMAGE_MAGIC, image + IMAGE_HEADER_MAGIC
    jne damaged

    // DOS's handlers of a critical error (a disk not ready while standard output is written
    // to it) and of Ctrl-C wait on the BIOS's keyboard, whose IRQ the program holds during
    // its DOS calls: the program's fail the call and ignore the key instead. DOS puts both
    // vectors back when the program ends.
    movw $0x2524, %ax
    movw $failCriticalError, %dx
    int $0x21
    movw $0x2523, %ax
    movw $ignoreCtrlC, %dx
    int $0x21

    // Where everything goes, as linear addresses: EBP the start's segment, the image moved
    // up to the next page boundary, the page tables on the page after its data.
    xorl %ebp, %ebp
    movw %cs, %bp
    shll $4, %ebp
    movl $image, %esi
    addl %ebp, %esi
    movl %esi, imageSource
    leal PAGE - 1(%esi), %edi
    andl $-PAGE, %edi
    movl %edi, imageDestination
    movl image + IMAGE_HEADER_MEMORY_BYTES, %eax
    leal PAGE - 1(%edi, %eax), %ebx
    andl $-PAGE, %ebx
    movl %ebx, pageTables
    addl $TABLE_BYTES, %ebx            // EBX: the end of what the program needs

    movw gate + GATE_PSP, %es
    xorl %eax, %eax
    movw %es:PSP_MEMORY_TOP, %ax
    shll $4, %eax                      // EAX: the end of the program's block
    xorl %edx, %edx
    movw gate + GATE_PSP, %dx
    shll $4, %edx                      // EDX: its start
    movw %ds, %cx
    movw %cx, %es
    cmpl %eax, %ebx
    ja tooLittleMemory

    // The gate and the far pointers, now that the segment is known.
    movw %cs, gate + GATE_SEGMENT
    movw $transferBuffer, gate + GATE_TRANSFER_OFFSET
    movw $TRANSFER_BYTES, gate + GATE_TRANSFER_SIZE
    leal transferBuffer(%ebp), %eax
    movl %eax, gate + GATE_TRANSFER
    leal realModeCall32(%ebp), %eax
    movl %eax, gate + GATE_CALL
    leal start32(%ebp), %eax
    movl %eax, farToStart32
    leal gdt(%ebp), %eax
    movl %eax, gdtPointer + 2
    movl %ebp, %eax                    // the 16-bit descriptors' base: bits 0 to 23 (below 1 MiB)
    movw %ax, gdtCode16 + 2
    movw %ax, gdtData16 + 2
    shrl $16, %eax
    movb %al, gdtCode16 + 4
    movb %al, gdtData16 + 4
    movl image + IMAGE_HEADER_ENTRY, %eax
    movl %eax, imageEntry
    movl image + IMAGE_HEADER_FILE_BYTES, %eax
    movl %eax, imageFileBytes
    movl image + IMAGE_HEADER_MEMORY_BYTES, %eax
    movl %eax, imageMemoryBytes

    cli
    lgdtl gdtPointer
    movl %cr0, %eax
    orl $1, %eax
    movl %eax, %cr0
    ljmpl *farToStart32

    .code32
start32:
    LOAD_DATA_SEGMENTS DATA32
    leal realModeStackTop(%ebp), %esp

    // The image moves up by less than a page: copied from its end down.
    movl imageFileBytes(%ebp), %ecx
    movl imageSource(%ebp), %esi
    movl imageDestination(%ebp), %edi
    leal -1(%esi, %ecx), %esi
    leal -1(%edi, %ecx), %edi
    std
    rep movsb
    cld

    movl imageDestination(%ebp), %edi
    addl imageFileBytes(%ebp), %edi
    movl imageMemoryBytes(%ebp), %ecx
    subl imageFileBytes(%ebp), %ecx
    xorl %eax, %eax
    rep stosb

    movl pageTables(%ebp), %ebx
    movl %ebx, %edi
    movl $TABLE_BYTES / 4, %ecx
    rep stosl
    leal PAGE + PAGE_PRESENT_WRITABLE(%ebx), %eax
    movl %eax, (%ebx)                  // 0 to 4 MiB
    leal 2 * PAGE + PAGE_PRESENT_WRITABLE(%ebx), %eax
    movl %eax, 4(%ebx)                 // 4 to 8 MiB: the image
    leal PAGE(%ebx), %edi
    movl $PAGE_PRESENT_WRITABLE, %eax
    movl $1024, %ecx
1:  stosl
    addl $PAGE, %eax
    loop 1b
    leal 2 * PAGE(%ebx), %edi
    movl imageDestination(%ebp), %eax
    orl $PAGE_PRESENT_WRITABLE, %eax
    movl imageMemoryBytes(%ebp), %ecx
    addl $PAGE - 1, %ecx
    shrl $12, %ecx
2:  stosl
    addl $PAGE, %eax
    loop 2b

    movl %ebx, %cr3
    movl %cr0, %eax
    orl $0x80000000, %eax
    movl %eax, %cr0
    jmp 3f
3:  leal gate(%ebp), %ebx
    jmp *imageEntry(%ebp)

    .code16
// INT 24h: fail the call that met the error (DOS 3.0 and later).
failCriticalError:
    movb $3, %al
    iret
// INT 23h: go on.
ignoreCtrlC:
    iret

notA386:
    movw $notA386Text, %dx
    movb $EXIT_NOT_386, %al
    jmp refuse
virtual8086:
    movw $virtual8086Text, %dx
    movb $EXIT_VIRTUAL_8086, %al
    jmp refuse
damaged:
    movw $damagedText, %dx
    movb $EXIT_DAMAGED, %al
    jmp refuse

// EBX - EDX: the bytes needed, EAX - EDX: the bytes there, both from the PSP on. Kept in
// memory across the DOS calls, which keep only the 16-bit registers.
tooLittleMemory:
    subl %edx, %ebx
    movl %ebx, bytesNeeded
    subl %edx, %eax
    movl %eax, bytesFree
    movw $memoryNeedsText, %dx
    call say
    movl bytesNeeded, %eax
    call sayKiB
    movw $memoryFreeText, %dx
    call say
    movl bytesFree, %eax
    call sayKiB
    movw $memoryEndText, %dx
    movb $EXIT_TOO_LITTLE_MEMORY, %al
    jmp refuse

// DX: a text ending in '$'; AL: the exit code.
refuse:
    pushw %ax
    call say
    popw %ax
    movb $0x4C, %ah
    int $0x21

// DX: a text ending in '$', to standard output. Keeps every register but AX.
say:
    movb $0x09, %ah
    int $0x21
    ret

// EAX: bytes, said as whole KiB rounded up, in decimal.
sayKiB:
    addl $1023, %eax
    shrl $10, %eax
    movl $10, %ebx
    xorw %cx, %cx
1:  xorl %edx, %edx
    divl %ebx
    pushw %dx
    incw %cx
    testl %eax, %eax
    jnz 1b
2:  popw %dx
    addb $'0', %dl
    movb $0x02, %ah
    int $0x21
    loop 2b
    ret

    .section .data16, "aw"
notA386Text:
    .ascii "FWX needs a 386 or later processor.\r\n$"
virtual8086Text:
    .ascii "FWX cannot run while a memory manager or a DPMI host holds the processor in virtual\r\n"
    .ascii "8086 mode (a DOS box of a multitasking system, or an expanded-memory manager).\r\n"
    .ascii "Start DOS without it and run FWX again.\r\n$"
damagedText:
    .ascii "FWX.EXE is damaged: its program image is missing.\r\n$"
memoryNeedsText:
    .ascii "FWX needs $"
memoryFreeText:
    .ascii " KiB of conventional memory; $"
memoryEndText:
    .ascii " KiB are free.\r\n$"

    .align 8
gdt:
    .quad 0
    .quad 0x00CF9A000000FFFF           // CODE32: base 0, limit 4 GiB, 32-bit
    .quad 0x00CF92000000FFFF           // DATA32
gdtCode16:
    .word 0xFFFF, 0                    // CODE16: the start's segment, 64 KiB, 16-bit
    .byte 0, 0x9A, 0x00, 0
gdtData16:
    .word 0xFFFF, 0                    // DATA16
    .byte 0, 0x92, 0x00, 0
gdtEnd:
gdtPointer:
    .word gdtEnd - gdt - 1
    .long 0

    .align 4
farToStart32:
    .long 0
    .word CODE32
    .align 4
imageSource:
    .long 0
imageDestination:
    .long 0
imageEntry:
    .long 0
imageFileBytes:
    .long 0
imageMemoryBytes:
    .long 0
pageTables:
    .long 0
bytesNeeded:
    .long 0
bytesFree:
    .long 0

    .global gate
    .align 4
gate:
    .skip GATE_BYTES

    .section .bss16, "aw"
    .align 16
    .global transferBuffer
transferBuffer:
    .skip TRANSFER_BYTES
    .align 16
realModeStackBottom:
    .skip 2048
    .global realModeStackTop
realModeStackTop:

    .section .note.GNU-stack, "", @progbits
