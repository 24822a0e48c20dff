/* The 32-bit image of FWX.EXE, run at 4 MiB where the real-mode start's page tables map it,
   its header first. What the file holds ends with .data; the zeroed data follows. */
ENTRY(imageStart)

SECTIONS
{
    . = 0x400000;

    .text : {
        KEEP(*(.image_header))
        *(.text .text.*)
    }

    .rodata : {
        *(.rodata .rodata.*)
    }

    .init_array ALIGN(4) : {
        initArrayStart = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        initArrayEnd = .;
    }

    .data ALIGN(16) : {
        *(.data .data.*)
        . = ALIGN(16);
    }
    imageFileEnd = .;

    .bss ALIGN(16) : {
        *(COMMON)
        *(.bss .bss.*)
    }
    imageMemoryEnd = .;

    /DISCARD/ : {
        *(.comment)
        *(.eh_frame)
        *(.note.*)
        *(.multiboot)
    }
}
