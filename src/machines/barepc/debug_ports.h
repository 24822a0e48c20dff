// The ports an emulator offers to a guest under test, used only when the boot command line
// asks for them (fwx.debugcon): a debug console that shows each byte written (0xE9), a second
// one that carries the exit code (0xEA), a third that carries the line settings the program
// gives its UART (0xEB, see line_report.cpp), and the exit device that ends the emulator (0xF4).
#pragma once

#include <cstdint>

namespace barepc {

inline constexpr uint16_t kDebugConsolePort = 0xE9;
inline constexpr uint16_t kExitCodePort = 0xEA;
inline constexpr uint16_t kLineReportPort = 0xEB;
inline constexpr uint16_t kExitDevicePort = 0xF4;

}  // namespace barepc
