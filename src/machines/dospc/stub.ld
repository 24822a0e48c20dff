/* FWX.EXE: the MZ header, then the load module. The load module's addresses are offsets in
   the segment DOS loads it at (the start runs with CS = DS = SS = that segment); the 32-bit
   image at its end is reached by linear address only, so it may pass 64 KiB. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(realModeStart)

SECTIONS
{
    .mzheader 0 : AT(0) {
        KEEP(*(.mzheader))
    }
    mzHeaderBytes = SIZEOF(.mzheader);
    mzHeaderParagraphs = mzHeaderBytes / 16;

    .load 0 : AT(mzHeaderBytes) {
        KEEP(*(.text16))
        KEEP(*(.data16))
        . = ALIGN(16);
        KEEP(*(.bss16))
        . = ALIGN(16);
        KEEP(*(.image))
        loadModuleEnd = .;
    }

    mzFileBytes = mzHeaderBytes + loadModuleEnd;
    mzBytesInLastPage = mzFileBytes % 512;
    mzPages = (mzFileBytes + 511) / 512;

    /DISCARD/ : {
        *(.comment)
        *(.note.*)
        *(.eh_frame)
    }
}
