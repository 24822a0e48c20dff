// The boot command line split into the program's arguments and the machine's own words.
#pragma once

#include <cstdint>

namespace barepc {

inline constexpr uint16_t kCommandLineLimit = 1024;  // characters, with the NUL
// Every word a line of kCommandLineLimit characters can hold: a word and a space each.
inline constexpr uint16_t kArgumentLimit = kCommandLineLimit / 2;

enum class CommandLineResult : uint8_t { Ok, TooLong, UnknownMachineWord };

struct CommandLine {
    char text[kCommandLineLimit];
    char* argv[kArgumentLimit + 1];  // NULL after the last
    int argc;
    bool debugConsole;    // fwx.debugcon was given
    bool pciCard;         // fwx.pci: the first PCI serial card is the program's UART
    bool pciList;         // fwx.pcilist: the PCI serial cards are listed instead of a run
    bool allowTestImage;  // fwx.allowtestimage: the test image may go to the modem
    const char* badWord;  // the machine word not understood, for UnknownMachineWord
};

// Splits `line` (NUL-terminated; null means an empty line) into `out`. On any result but Ok
// the words that were taken stay usable for a message.
CommandLineResult splitCommandLine(const char* line, CommandLine& out);

}  // namespace barepc
