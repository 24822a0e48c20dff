/*
 * Builds the version report from the payload images, adding up the modem code's size from its
 * separate lengths.
 */
#include "machines/host/version_text.h"

#include <cstdint>
#include <cstdio>

#include "images/images.h"

namespace host {

std::string versionText(const char* program, const char* version) {
    uint32_t modemCodeBytes = 0;
    for (const uint16_t length : ModemCodeImage.lengths) {
        modemCodeBytes += length;
    }
    // `snprintf` cuts the text at 255 characters, so an overlong label costs the byte counts that
    // follow it.
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s %s\nmodem code CRC-16 0x%04X\npayload: %s; loader %u bytes, modem code %u "
                  "bytes\n",
                  program, version, static_cast<unsigned>(expectedModemCodeCrc),
                  PayloadLabel[0] != '\0' ? PayloadLabel : "unnamed",
                  static_cast<unsigned>(LoaderImage.length), static_cast<unsigned>(modemCodeBytes));
    return text;
}

}  // namespace host
