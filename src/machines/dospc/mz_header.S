// The header DOS reads before it loads FWX.EXE: the load module is the real-mode start with
// the 32-bit image appended, in one piece, with no relocations (the start finds its segment
// in CS). The stack is the start's own, in the load module. DOS gives the program the largest
// free block (maximum allocation 0xFFFF paragraphs): the start checks itself that the image,
// its data and its page tables fit there, and says so when they do not.

    .section .mzheader, "a"
    .ascii "MZ"
    .word mzBytesInLastPage            // bytes used in the last 512-byte page (0: all 512)
    .word mzPages                      // 512-byte pages in the file, the last one counted
    .word 0                            // relocation entries
    .word mzHeaderParagraphs           // header size in 16-byte paragraphs
    .word 0                            // minimum paragraphs beyond the load module
    .word 0xFFFF                       // maximum paragraphs beyond it
    .word 0                            // SS, relative to the load module
    .word realModeStackTop             // SP
    .word 0                            // checksum (unused by DOS)
    .word realModeStart                // IP
    .word 0                            // CS, relative to the load module
    .word mzRelocationTable            // offset of the (empty) relocation table in the file
    .word 0                            // overlay number: the main program
    .word 0, 0                         // to a whole paragraph
mzRelocationTable:

    .section .note.GNU-stack, "", @progbits
