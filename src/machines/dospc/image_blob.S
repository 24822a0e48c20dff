// The 32-bit image (fwx-dos.bin, the build's flat binary of the program at 4 MiB), appended to
// the real-mode start's load module.
    .section .image, "a"
    .align 16
    .global image
image:
    .incbin "fwx-dos.bin"

    .section .note.GNU-stack, "", @progbits
