// Payload files through the payload tools' reader (the embed step's and fwx-pack's): whatever
// the text holds, the reader either gives an image within its bound, whose raw records come
// from a text no larger than the bound the file reader allows, or refuses with one line that
// names the file and a line of it.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "hexfile.h"

namespace {

// The first byte picks the bound: the modem code's, the loader's, or a small one that the
// corpus's files exceed, so that the growth check is reached.
constexpr uint32_t kBounds[] = {393210, 65535, 64};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint32_t bound = kBounds[data[0] % std::size(kBounds)];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    const std::string name = "payload.hex";
    const fwx::Result<HexImage> read = parseHexText(name, text, bound);
    if (read) {
        const HexImage& image = *read;
        fuzz::require(!image.bytes.empty(), "an empty image accepted", fuzz::printable(text));
        fuzz::require(image.bytes.size() <= bound, "an image past its bound accepted");
        fuzz::require(text.size() <= hexTextBound(bound),
                      "an image accepted from a text the file reader refuses as too large");
        return 0;
    }
    const std::string& error = read.failure().message;
    const std::string prefix = name + ":";
    fuzz::require(error.rfind(prefix, 0) == 0, "a refusal that does not name the file", error);
    size_t digits = prefix.size();
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9') {
        ++digits;
    }
    fuzz::require(
        digits > prefix.size() && error.compare(digits, 2, ": ") == 0 && error.size() > digits + 2,
        "a refusal that does not name a line and what is wrong", error);
    const unsigned long line = std::strtoul(error.c_str() + prefix.size(), nullptr, 10);
    // The end of a file that lacks its last records is named as the line after the last.
    fuzz::require(line >= 1 && line <= lines + 1, "a refusal naming a line the file does not have",
                  error);
    fuzz::require(error.find('\n') == std::string::npos, "a refusal of more than one line", error);
    return 0;
}
