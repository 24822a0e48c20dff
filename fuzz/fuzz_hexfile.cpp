// Payload files through the embed tool's reader: whatever the file holds, the reader either
// gives an image within its bound or refuses with one line that names the file and a line of
// it. (The embed tool writes its output only after both payloads were read.)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "hexfile.h"

namespace {

constexpr uint32_t kBound = 400000;

// One file for the process, in a folder of its own, removed when the process ends.
const std::string& inputPath() {
    static const std::string path = [] {
        std::string folder = "/tmp/fwx-fuzz-hex-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) {
            fuzz::fault("cannot make a temporary folder");
        }
        static std::string removeFolder;
        removeFolder = folder;
        std::atexit([] {
            std::remove((removeFolder + "/payload.hex").c_str());
            ::rmdir(removeFolder.c_str());
        });
        return folder + "/payload.hex";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    fuzz::require(out != nullptr, "cannot write the input file", path);
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }

    const fwx::Result<HexImage> read = readHexImage(path, kBound);
    if (read) {
        const HexImage& image = *read;
        fuzz::require(!image.bytes.empty(), "an empty image accepted", fuzz::printable(text));
        fuzz::require(image.bytes.size() <= kBound, "an image past its bound accepted");
        return 0;
    }
    const std::string& error = read.failure().message;
    const std::string prefix = path + ":";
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
