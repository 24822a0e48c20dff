// The one interface the program calls: the PC's ports, interrupt flag and vectors, DOS, the
// text screen and keyboard, standard output and text files. The program never includes a
// header of a machine; whatever stands behind these procedures (the PC model, with its host
// attachments) is chosen once by the executable's main.
//
// Every call is an instruction boundary: a pending, unmasked interrupt may be taken before the
// call returns, exactly as it could between two instructions on the PC.
#pragma once

#include <cstdint>

// An interrupt handler as it sits in the vector table. On the PC a vector holds a segment and
// an offset; here it holds the address of a procedure that is entered with interrupts
// disabled and returns as from an interrupt (the flags are restored by the caller).
using InterruptHandler = void (*)();

// The Ctrl-Break hook: called when DOS finds Ctrl-C or Ctrl-Break during one of its console
// calls. A non-zero result lets the program go on; zero ends it.
using CtrlBreakHook = int (*)();

// The saved state of the CPU interrupt flag.
using InterruptState = uint8_t;

enum class CursorShape : uint8_t { Hidden, Normal };

// Ports and interrupts.

// Reads one byte from an I/O port. An address with nothing behind it reads 0xFF.
uint8_t portRead(uint16_t port);
// Writes one byte to an I/O port. A write to an address with nothing behind it is lost.
void portWrite(uint16_t port, uint8_t value);

// Clears the CPU interrupt flag.
void interruptsDisable();
// Sets the CPU interrupt flag; a pending interrupt may be taken at once.
void interruptsEnable();
// Returns the interrupt flag as it stands and clears it.
InterruptState interruptsSaveAndDisable();
// Puts the interrupt flag back as interruptsSaveAndDisable found it.
void interruptsRestore(InterruptState state);

// Returns the handler held in vector `number`.
InterruptHandler vectorRead(uint8_t number);
// Writes vector `number`. Callers do this with interrupts disabled.
void vectorWrite(uint8_t number, InterruptHandler handler);
// Enters `handler` as the CPU enters an interrupt handler (flags saved, interrupts disabled)
// and returns when it returns, with the flags as they were. Used to chain to a vector's
// previous handler.
void interruptCall(InterruptHandler handler);

// DOS.

// Sets the DOS break flag (function 33h): on, DOS looks for Ctrl-C on every call; off, only
// during its console calls.
void dosSetBreakFlag(bool on);
// Installs the Ctrl-Break hook. DOS drops it when the program ends.
void dosSetCtrlBreakHook(CtrlBreakHook hook);
// Ends the program at once with the DOS exit code `code` (its low 8 bits), standard output
// flushed, as returning `code` from the entry point would. Never returns.
[[noreturn]] void programExit(int16_t code);
// Direct console output of one character (function 06h): straight to the console, outside the
// standard output buffer, whether or not standard output is redirected.
void dosDirectConsoleOutput(uint8_t character);

// Screen and keyboard, bypassing standard output. Positions count from 1 at the top left.

// Clears the screen in the current attribute and puts the cursor at the top left.
void screenClear();
// Puts the cursor at (column, row), 1 to 80 and 1 to 25.
void screenSetCursor(uint8_t column, uint8_t row);
// Sets the whole text attribute: foreground bits 0 to 3, background bits 4 to 6, blink bit 7.
void screenSetAttribute(uint8_t attribute);
// Sets the background colour (0 to 7) of the text attribute, leaving the foreground.
void screenSetBackground(uint8_t colour);
// Hides the cursor or gives it its normal shape.
void screenSetCursorShape(CursorShape shape);
// Restores the text mode in force when the program started: full-screen window, the normal
// attribute.
void screenRestoreMode();
// Writes a NUL-terminated string at the cursor in the current attribute.
void screenWriteString(const char* text);
// Writes one character at the cursor in the current attribute and advances the cursor.
void screenWriteChar(uint8_t character);
// Returns true when a key is waiting; does not wait. A DOS console call: Ctrl-C or
// Ctrl-Break waiting in the keyboard buffer runs the Ctrl-Break hook first.
bool consoleKeyAvailable();
// Waits for a key and returns its character code without echo. A DOS console call, like
// consoleKeyAvailable.
uint8_t consoleReadKey();

// Standard output: unbuffered while it is the console, buffered in 512-byte blocks when
// redirected, flushed when the program ends.

// Writes `text` and a newline.
void stdoutLine(const char* text);
// Writes `text` as it stands.
void stdoutString(const char* text);
// Writes one character.
void stdoutChar(uint8_t character);
// Formatted output as printf does it, with "%02d", "%2d", "%3X", "%ld" and "%s" among its
// conversions; appends nothing.
void stdoutFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text files, opened in text mode: carriage returns are dropped and Ctrl-Z ends the file.

// What textFileOpen gives when there is no file to read.
inline constexpr int16_t TEXT_FILE_NONE = -1;
// Opens `name` (relative to the current directory) for reading, without blocking. Returns a
// handle of 0 or more, or TEXT_FILE_NONE when the file cannot be opened or is not a regular
// file (a directory, FIFO or device is as no file).
int16_t textFileOpen(const char* name);
// Reads a line as fgets does: at most size - 1 characters, up to and including a newline,
// then a NUL. Returns false, with the buffer unchanged, at the end of the file or on an error.
bool textFileReadLine(int16_t handle, char* buffer, uint16_t size);
// Closes a handle from textFileOpen.
void textFileClose(int16_t handle);
