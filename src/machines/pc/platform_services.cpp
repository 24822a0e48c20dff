// The platform procedures of the program, carried out by the current machine. Each is an
// instruction boundary: port writes and output count as stores, and so do port reads, whose
// side effects (a register read that clears a condition) are activity too.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "machines/firmware/format.h"
#include "machines/pc/console.h"
#include "machines/pc/dos.h"
#include "machines/pc/machine.h"
#include "machines/pc/screen.h"
#include "machines/pc/standard_output.h"
#include "machines/pc/text_files.h"
#include "platform/platform.h"
#include "platform/shared.h"

using pc::Machine;

namespace {

Machine& machine() {
    return Machine::current();
}

constexpr size_t kFormatBuffer = 512;

// Output to standard output: a console call while it is the console, a plain DOS call when
// redirected.
void writeStdout(const uint8_t* bytes, size_t count) {
    boundary::at(true);
    Machine& m = machine();
    m.dos().checkBreak(m.console().stdoutIsConsole());
    m.standardOutput().write(bytes, count);
}

void writeStdout(const char* text) {
    writeStdout(reinterpret_cast<const uint8_t*>(text), text == nullptr ? 0 : std::strlen(text));
}

}  // namespace

uint8_t portRead(uint16_t port) {
    boundary::at(true);
    return machine().ioRead(port);
}

// The boundary follows the write, as the next instruction boundary follows an OUT: an
// interrupt that the write lets through (an unmask, an end of interrupt) is taken before the
// program goes on.
void portWrite(uint16_t port, uint8_t value) {
    machine().ioWrite(port, value);
    boundary::at(true);
}

void interruptsDisable() {
    boundary::at(true);
    machine().setInterruptFlag(false);
}

void interruptsEnable() {
    machine().setInterruptFlag(true);
    boundary::at(true);
}

InterruptState interruptsSaveAndDisable() {
    boundary::at(true);
    Machine& m = machine();
    const InterruptState state = m.interruptFlag() ? 1 : 0;
    m.setInterruptFlag(false);
    return state;
}

void interruptsRestore(InterruptState state) {
    machine().setInterruptFlag(state != 0);
    boundary::at(true);
}

InterruptHandler vectorRead(uint8_t number) {
    boundary::at(false);
    return machine().vector(number);
}

void vectorWrite(uint8_t number, InterruptHandler handler) {
    boundary::at(true);
    machine().setVector(number, handler);
}

void interruptCall(InterruptHandler handler) {
    boundary::at(true);
    machine().callHandler(handler);
}

void dosSetBreakFlag(bool on) {
    boundary::at(true);
    machine().dos().setBreakFlag(on);
}

void dosSetCtrlBreakHook(CtrlBreakHook hook) {
    boundary::at(true);
    machine().dos().setCtrlBreakHook(hook);
}

void programExit(int16_t code) {
    boundary::at(true);
    machine().dos().exit(code);
}

void dosDirectConsoleOutput(uint8_t character) {
    boundary::at(true);
    Machine& m = machine();
    m.console().directConsoleOutput(character);
    m.screen().teletype(character, true);
}

void screenClear() {
    boundary::at(true);
    machine().screen().clear();
}

void screenSetCursor(uint8_t column, uint8_t row) {
    boundary::at(true);
    machine().screen().setCursor(column, row);
}

void screenSetAttribute(uint8_t attribute) {
    boundary::at(true);
    machine().screen().setAttribute(attribute);
}

void screenSetBackground(uint8_t colour) {
    boundary::at(true);
    machine().screen().setBackground(colour);
}

void screenSetCursorShape(CursorShape shape) {
    boundary::at(true);
    machine().screen().setCursorVisible(shape == CursorShape::Normal);
}

void screenRestoreMode() {
    boundary::at(true);
    machine().screen().restoreMode();
}

void screenWriteString(const char* text) {
    boundary::at(true);
    pc::Screen& screen = machine().screen();
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        screen.writeChar(static_cast<uint8_t>(*p));
    }
}

void screenWriteChar(uint8_t character) {
    boundary::at(true);
    machine().screen().writeChar(character);
}

bool consoleKeyAvailable() {
    boundary::at(false);
    return machine().dos().keyAvailable();
}

uint8_t consoleReadKey() {
    boundary::at(false);
    return machine().dos().readKey();
}

void stdoutLine(const char* text) {
    // One DOS write of the text and its newline, as puts makes it.
    std::string line = text == nullptr ? "" : text;
    line.push_back('\n');
    writeStdout(line.c_str());
}

void stdoutString(const char* text) {
    writeStdout(text);
}

void stdoutChar(uint8_t character) {
    writeStdout(&character, 1);
}

void stdoutFormat(const char* format, ...) {
    char text[kFormatBuffer];
    va_list args;
    va_start(args, format);
    firmware::formatList(text, sizeof text, format, args);
    va_end(args);
    writeStdout(text);
}

int16_t textFileOpen(const char* name) {
    boundary::at(true);
    Machine& m = machine();
    m.dos().checkBreak(false);
    return m.textFiles().open(name);
}

bool textFileReadLine(int16_t handle, char* buffer, uint16_t size) {
    boundary::at(true);
    Machine& m = machine();
    m.dos().checkBreak(false);
    return m.textFiles().readLine(handle, buffer, size);
}

void textFileClose(int16_t handle) {
    boundary::at(true);
    Machine& m = machine();
    m.dos().checkBreak(false);
    m.textFiles().close(handle);
}
