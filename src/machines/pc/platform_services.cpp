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

// What the platform calls that only read stand for in the trail of idle boundaries: one site
// per vector and one per console call, apart from every shared value and from each other.
constexpr size_t kKeyAvailableSite = 256;
constexpr size_t kReadKeySite = 257;
constexpr uint8_t kReadSites[258] = {};

// Output to standard output: a console call while it is the console, a plain DOS call when
// redirected.
void writeStdout(const uint8_t* bytes, size_t count) {
    boundary::store();
    Machine& m = machine();
    m.dos().checkBreak(m.console().stdoutIsConsole());
    m.standardOutput().write(bytes, count);
}

void writeStdout(const char* text) {
    writeStdout(reinterpret_cast<const uint8_t*>(text), text == nullptr ? 0 : std::strlen(text));
}

}  // namespace

uint8_t portRead(uint16_t port) {
    boundary::store();
    return machine().ioRead(port);
}

// The boundary follows the write, as the next instruction boundary follows an OUT: an
// interrupt that the write lets through (an unmask, an end of interrupt) is taken before the
// program goes on.
void portWrite(uint16_t port, uint8_t value) {
    machine().ioWrite(port, value);
    boundary::store();
}

void interruptsDisable() {
    boundary::store();
    machine().setInterruptFlag(false);
}

void interruptsEnable() {
    machine().setInterruptFlag(true);
    boundary::store();
}

InterruptState interruptsSaveAndDisable() {
    boundary::store();
    Machine& m = machine();
    const InterruptState state = m.interruptFlag() ? 1 : 0;
    m.setInterruptFlag(false);
    return state;
}

void interruptsRestore(InterruptState state) {
    machine().setInterruptFlag(state != 0);
    boundary::store();
}

InterruptHandler vectorRead(uint8_t number) {
    boundary::load(&kReadSites[number]);
    return machine().vector(number);
}

void vectorWrite(uint8_t number, InterruptHandler handler) {
    boundary::store();
    machine().setVector(number, handler);
}

void interruptCall(InterruptHandler handler) {
    boundary::store();
    machine().callHandler(handler);
}

void dosSetBreakFlag(bool on) {
    boundary::store();
    machine().dos().setBreakFlag(on);
}

void dosSetCtrlBreakHook(CtrlBreakHook hook) {
    boundary::store();
    machine().dos().setCtrlBreakHook(hook);
}

void programExit(int16_t code) {
    boundary::store();
    machine().dos().exit(code);
}

void dosDirectConsoleOutput(uint8_t character) {
    boundary::store();
    Machine& m = machine();
    m.console().directConsoleOutput(character);
    m.screen().teletype(character, true);
}

void screenClear() {
    boundary::store();
    machine().screen().clear();
}

void screenSetCursor(uint8_t column, uint8_t row) {
    boundary::store();
    machine().screen().setCursor(column, row);
}

void screenSetAttribute(uint8_t attribute) {
    boundary::store();
    machine().screen().setAttribute(attribute);
}

void screenSetBackground(uint8_t colour) {
    boundary::store();
    machine().screen().setBackground(colour);
}

void screenSetCursorShape(CursorShape shape) {
    boundary::store();
    machine().screen().setCursorVisible(shape == CursorShape::Normal);
}

void screenRestoreMode() {
    boundary::store();
    machine().screen().restoreMode();
}

void screenWriteString(const char* text) {
    boundary::store();
    pc::Screen& screen = machine().screen();
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        screen.writeChar(static_cast<uint8_t>(*p));
    }
}

void screenWriteChar(uint8_t character) {
    boundary::store();
    machine().screen().writeChar(character);
}

bool consoleKeyAvailable() {
    boundary::load(&kReadSites[kKeyAvailableSite]);
    return machine().dos().keyAvailable();
}

uint8_t consoleReadKey() {
    boundary::load(&kReadSites[kReadKeySite]);
    const uint8_t key = machine().dos().readKey();
    // Taking a key changes what the next call sees, as no other load does: what the program
    // loaded before it is no turn of a loop it polls in.
    boundary::forgetTrail();
    return key;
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
    boundary::store();
    Machine& m = machine();
    m.dos().checkBreak(false);
    return m.textFiles().open(name);
}

bool textFileReadLine(int16_t handle, char* buffer, uint16_t size) {
    boundary::store();
    Machine& m = machine();
    m.dos().checkBreak(false);
    return m.textFiles().readLine(handle, buffer, size);
}

void textFileClose(int16_t handle) {
    boundary::store();
    Machine& m = machine();
    m.dos().checkBreak(false);
    m.textFiles().close(handle);
}
