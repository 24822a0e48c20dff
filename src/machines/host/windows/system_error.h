// The system's words for a Win32 error code, as the messages end with them.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// "Access is denied", without the trailing full stop and line break FormatMessage gives;
// "error N" when the system has no text for it.
std::string systemErrorText(uint32_t error);

}  // namespace host
