// What the program prints, built from its parts, for comparing runs byte for byte.
#pragma once

#include <string>

namespace fwxtest {

inline const std::string kUsage =
    "Usage :\n\n"
    " fwx [/c=n] [/i=n] [/a=n] [/b=n] [/?]\n"
    "      /c=n : Com Port where n = 1,2,3,4\n"
    "      /i=n : IRQ Number where n = 2,3,4,5,7\n"
    "      /a=n : Port Base Addr where n = Hex Address of Port\n"
    "      /b=n : Bit Rate Where n = 9600,19200,38400,57600,115200\n"
    "      /q   : Quiet switch for use with batch files\n"
    "      /?   : This message\n\n"
    "EXAMPLES   : The command to set FWX to com port 1 with a bit rate of 19200 :\n"
    "                  fwx /c=1 /b=19200 <cr>\n\n"
    "             The command to set a custom port at com port 3 address but an\n"
    "             IRQ at 2 :\n"
    "                  fwx /c=3 /i=2 <cr>\n\n";

inline const std::string kBannerAndValidation =
    "\nTavrik Modem Software Downloader\n"
    "Copyright (C) fwx developers\n"
    "\nValidation sequence started...\n"
    "Validation sequence passed!\n";

inline const std::string kCorrupt = "  ERROR(30) Modem code is corrupted\nProgram terminated\n";

// The settings block and the question, with the lines for port, IRQ, base and rate as given.
inline std::string settings(const std::string& port, const std::string& irq,
                            const std::string& base, const std::string& rate) {
    return "\n\nCurrent Settings :\n\n"
           "  COM Port   :" +
           port +
           "\n"
           "  IRQ Number :" +
           irq +
           "\n"
           "  Base Addr  : 0x" +
           base +
           "\n"
           "  Bit Rate   : " +
           rate +
           " bps\n\n"
           "DOWNLOAD USING THESE SETTINGS? (Y/N) : ";
}

// A verbose run with these settings answered N: the newline after the answer, the abort line
// and the usage text.
inline std::string answeredNo(const std::string& settingsBlock) {
    return kBannerAndValidation + settingsBlock + "\nDownload Aborted by User\n" + kUsage;
}

}  // namespace fwxtest
