// Payload files through the payload tools' reader (the embed step's and fwx-pack's), read from
// a file as they read it: whatever the file holds, the reader either gives an image within its
// bound, or refuses with one line that names the file and, for what it holds, a line of it; a
// file larger than the largest text of an image within the bound is refused before it is read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "hexfile.h"

namespace {

// The first byte picks the bound: the modem code's, the loader's, or a small one that the
// corpus's files exceed, so that the size and growth checks are reached.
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
    static const int fd = memfd_create("payload.hex", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        return 0;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const fwx::Result<HexImage> read = readHexImage(name, bound);
    if (read) {
        const HexImage& image = *read;
        fuzz::require(!image.bytes.empty(), "an empty image accepted", fuzz::printable(text));
        fuzz::require(image.bytes.size() <= bound, "an image past its bound accepted");
        fuzz::require(text.size() <= hexTextBound(bound), "an image read from a file too large");
        return 0;
    }
    const std::string& error = read.failure().message;
    if (text.size() > hexTextBound(bound)) {
        fuzz::require(
            error.rfind(name + ": larger than ", 0) == 0 && error.find('\n') == std::string::npos,
            "a file too large refused in other than one line naming it", error);
        // Nor could the text have been an image within the bound.
        fuzz::require(!parseHexText(name, text, bound),
                      "an image within its bound refused as a file too large");
        return 0;
    }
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
