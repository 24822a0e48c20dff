// The functions the browser host calls in the script that runs the module (host_imports.js):
// the worker's wait and clock, the page's serial port, keys and screen. Each is one call into
// JavaScript; none of them throws. Run under node without a page, they answer as a host with
// no serial port and no keyboard would.
#pragma once

#include <cstdint>

extern "C" {

// Milliseconds of the worker's monotonic clock.
double fwx_host_now_ms();
// Waits at most `micros` microseconds, ending early when the page has rung (bytes from the
// serial port, a key, the port gone).
void fwx_host_wait(double micros);
// Whether a page is there: a screen to draw, keys to read, a serial port to ask for.
int32_t fwx_host_has_page();
// What the wait would find of the channel `handle` now (host::readiness bits).
int32_t fwx_host_readiness(int32_t handle);

// Opens the port the person chose on the page at `bitRate`, 8N1 without flow control. 0 when
// open; otherwise the reason is in fwx_serial_error.
int32_t fwx_serial_open(int32_t bitRate);
// The last reason an open or a speed change failed, into `buffer` (NUL-terminated).
void fwx_serial_error(char* buffer, int32_t size);
// Closes and reopens the port at `bitRate` (the only way the browser changes it), setting DTR
// and RTS again as last set. 0 when done.
int32_t fwx_serial_set_speed(int32_t bitRate);
// Sets DTR and RTS. 0 when done.
int32_t fwx_serial_set_lines(int32_t dtr, int32_t rts);
// The modem's status lines: bit 0 CTS, 1 DSR, 2 RI, 3 DCD; -1 when they cannot be read.
int32_t fwx_serial_inputs();
// Takes up to `size` bytes the port has delivered; -1 when the port is gone.
int32_t fwx_serial_read(uint8_t* buffer, int32_t size);
// Hands up to `count` bytes to the port; returns how many it took, -1 when it is gone.
int32_t fwx_serial_write(const uint8_t* bytes, int32_t count);
// Bytes delivered and not yet taken.
int32_t fwx_serial_waiting();
// Bytes handed to the port that have not left it yet, as far as the page can tell: those the
// browser has not taken, and those it took whose time on the line has not passed.
int32_t fwx_serial_queued();
// At the end of the run: waits at most `millis` for what was sent to leave, then closes the
// port. Returns the bytes that had not left.
int32_t fwx_serial_finish(int32_t millis);
// Closes the port, if it is still open, without waiting.
void fwx_serial_release();

// Takes up to `size` bytes of keys the page has queued: each key is two bytes, its scan code
// and its character (scan code 0xFF: 1 Ctrl-Break, 2 Ctrl-Alt-Del).
int32_t fwx_keys_read(uint8_t* buffer, int32_t size);
// Shows the 80x25 cells (character and attribute, row by row) and the cursor.
void fwx_screen_publish(const uint8_t* cells, int32_t column, int32_t row, int32_t visible);
}

namespace host::web {

// The channels the host's waits tell apart.
inline constexpr int32_t kSerialHandle = 1;
inline constexpr int32_t kKeysHandle = 2;

}  // namespace host::web
