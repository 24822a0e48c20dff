// What an executable's --version says: its name and version, the CRC-16 of the modem code it
// carries, and what that payload is (its label, given when the executable was built, and the
// sizes of its two images).
#pragma once

#include <string>

namespace host {

std::string versionText(const char* program, const char* version);

}  // namespace host
