// The kernel's entry: the multiboot header the boot loader looks for, a flat GDT of our own
// (the loader's may be gone), the stack, and the call into kernelMain with the loader's magic
// value and information block.

    .set MB_MAGIC, 0x1BADB002
    // Modules page-aligned, memory information. (No video mode is asked for here: QEMU's own
    // loader refuses to hear of one; the boot image's menu has GRUB keep text mode.)
    .set MB_FLAGS, 0x00000003
    .set MB_CHECKSUM, -(MB_MAGIC + MB_FLAGS)

    .set CODE_SELECTOR, 0x08
    .set DATA_SELECTOR, 0x10

    .section .multiboot, "a"
    .align 4
    .long MB_MAGIC
    .long MB_FLAGS
    .long MB_CHECKSUM

    .section .bss
    .align 16
bootStackBottom:
    .skip 65536
bootStackTop:

    .section .rodata
    .align 8
gdt:
    .quad 0x0000000000000000           // null
    .quad 0x00CF9A000000FFFF           // code: base 0, limit 4 GiB, 32-bit, ring 0
    .quad 0x00CF92000000FFFF           // data: base 0, limit 4 GiB, writable
gdtEnd:
gdtPointer:
    .word gdtEnd - gdt - 1
    .long gdt

    .section .text
    .global _start
    .type _start, @function
_start:
    cli
    movl $bootStackTop, %esp
    lgdt gdtPointer
    ljmp $CODE_SELECTOR, $1f
1:
    movw $DATA_SELECTOR, %cx
    movw %cx, %ds
    movw %cx, %es
    movw %cx, %fs
    movw %cx, %gs
    movw %cx, %ss
    cld
    pushl $0                           // a clean frame chain for debuggers
    pushl %ebx                         // multiboot information
    pushl %eax                         // multiboot magic
    call kernelMain
2:
    cli
    hlt
    jmp 2b

    .section .note.GNU-stack, "", @progbits
