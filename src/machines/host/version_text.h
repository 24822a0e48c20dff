// What an executable's --version says: its name and version, the CRC-16 of the modem code it
// carries, and what that payload is (its label, given when the executable was built, and the
// sizes of its two images), and, for the generated test image, that it is no modem firmware.
#pragma once

#include <string>

namespace host {

// The line --version adds for the test image.
inline constexpr const char* kTestImageLine =
    "test image, not modem firmware: carry a release with fwx-pack, or build with "
    "FWX_LOADER_HEX and FWX_MODEM_CODE_HEX\n";

std::string versionText(const char* program, const char* version);

}  // namespace host
