#include "machines/host/version_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "images/images.h"
#include "images/payload_store.h"
#include "machines/host/shown_text.h"

namespace host {

std::string versionText(const char* program, const char* version) {
    uint32_t modemCodeBytes = 0;
    for (const uint16_t length : ModemCodeImage.lengths) {
        modemCodeBytes += length;
    }
    // A label packed by another tool may hold any byte, and need not end within its room; it
    // is shown, never sent raw.
    const std::string stored(PayloadLabel, strnlen(PayloadLabel, kPayloadLabelCapacity));
    const std::string label = stored.empty() ? "unnamed" : shown(stored);
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s %s\nmodem code CRC-16 0x%04X\npayload: %s; loader %u bytes, modem code %u "
                  "bytes\n",
                  program, version, static_cast<unsigned>(expectedModemCodeCrc), label.c_str(),
                  static_cast<unsigned>(LoaderImage.length), static_cast<unsigned>(modemCodeBytes));
    std::string answer = text;
    if (payloadIsTestImage()) {
        answer += kTestImageLine;
    }
    return answer;
}

}  // namespace host
