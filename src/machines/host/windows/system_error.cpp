/*
 * Turns a Win32 error code into text that can be built into a longer message.
 */
#include "machines/host/windows/system_error.h"

#include <windows.h>

namespace host {

std::string systemErrorText(uint32_t error) {
    char buffer[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
    // FormatMessageA returns 0 when it fails, which leaves the text empty and so gives the number
    // instead.
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace host
