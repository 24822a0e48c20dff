// fwx-pack: puts another release of the modem code in an fwx that is already built, without a
// compiler. It reads a loader and a modem code Intel HEX file, checked record by record as the
// build checks them, cuts the modem code into its six blocks as the build does, and writes a
// copy of an executable that carries the payloads (fwx, the bare PC's kernel or its boot
// image) with them, their CRC-16 and a label in place of what it carried. Every block keeps
// its start in the executable; only the bytes, the lengths, the CRC and the label change.
//
// Every path is the user's data: the inputs must be regular files of a size the tool can use,
// the output a regular file or nothing yet, written whole or not at all (atomic_file.h).
//
// Usage: fwx-pack [--label=TEXT] LOADER.hex MODEMCODE.hex INPUT OUTPUT
//        fwx-pack --show FILE
//        fwx-pack --help | --version
// Exit status: 0 done; 1 a payload file, an executable or the output refused; 64 a usage
// error; 74 standard output could not be written.
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/shown_text.h"
#include "hexfile.h"
#include "images/images.h"
#include "images/payload_store.h"
#include "input_file.h"
#include "machines/host/answer.h"
#include "machines/host/version_text.h"
#include "payload_store_file.h"

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 64;
constexpr const char* kProgram = "fwx-pack";

const char* const kUsageText =
    "usage: fwx-pack [--label=TEXT] LOADER.hex MODEMCODE.hex INPUT OUTPUT\n"
    "       fwx-pack --show FILE\n"
    "       fwx-pack --help | --version\n"
    "Writes OUTPUT, a copy of INPUT (fwx, the bare PC's kernel fwx-pc or its boot image\n"
    "fwx-pc.iso) that carries the loader and the modem code of the two Intel HEX files,\n"
    "their CRC-16 and TEXT as its label (fwx --version names them). --show says what\n"
    "FILE carries.\n"
    "Exit status: 0 done, 1 a file refused, 64 a usage error, 74 standard output failed.\n";

int refuse(const std::string& message, int status = kRefused) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

fwx::Result<std::string> readExecutable(const std::string& path) {
    return readInputFile(path, kMaxExecutableBytes,
                         "too large for an executable that carries the payloads");
}

// "LABEL, modem code CRC-16 0x1234; loader N bytes, modem code M bytes"
std::string describe(const CarriedPayloads& carried) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "modem code CRC-16 0x%04X; loader %u bytes, modem code %u bytes",
                  static_cast<unsigned>(carried.crc), static_cast<unsigned>(carried.loaderBytes),
                  static_cast<unsigned>(carried.modemCodeBytes));
    return text;
}

std::string labelShown(const std::string& label) {
    return label.empty() ? "unnamed" : fwx::shown(label);
}

int show(const std::string& path) {
    const fwx::Result<std::string> file = readExecutable(path);
    if (!file) {
        return refuse(file.failure().message);
    }
    const fwx::Result<StoreLayout> store = findStore(*file, path);
    if (!store) {
        return refuse(store.failure().message);
    }
    const CarriedPayloads carried = carriedPayloads(*file, *store);
    char crc[48];
    std::snprintf(crc, sizeof crc, "modem code CRC-16 0x%04X\n",
                  static_cast<unsigned>(carried.crc));
    // The label as fwx --version shows it, and the same words for the test image.
    return host::printAnswer(
        kProgram, fwx::shown(path) + ": " + crc + "payload: " + labelShown(carried.label) +
                      "; loader " + std::to_string(carried.loaderBytes) + " bytes, modem code " +
                      std::to_string(carried.modemCodeBytes) + " bytes\n" +
                      (carried.testImage ? host::kTestImageLine : ""));
}

// True when each payload file reads as the other: the loader and the modem code were given
// the other way round.
bool looksSwapped(const std::string& loaderPath, const std::string& modemCodePath) {
    return readHexImage(modemCodePath, kPayloadBlockCapacity) &&
           readHexImage(loaderPath, kPayloadBlockCapacity * kModemCodeBlocks);
}

std::string swappedHint(const std::string& loaderPath, const std::string& modemCodePath) {
    return "; the loader comes first: are " + fwx::shown(loaderPath) + " and " +
           fwx::shown(modemCodePath) + " the other way round?";
}

int pack(const std::string& label, const std::string& loaderPath, const std::string& modemCodePath,
         const std::string& input, const std::string& output) {
    if (label.size() >= kPayloadLabelCapacity) {
        return refuse(
            "the label is longer than " + std::to_string(kPayloadLabelCapacity - 1) + " bytes",
            kUsage);
    }
    if (!fwx::allVisible(label)) {
        return refuse(
            "the label " + fwx::shown(label) + " holds a control byte or an invisible character",
            kUsage);
    }
    if (const fwx::Status usable = fwx::checkOutputFile(output); !usable) {
        return refuse(usable.failure().message);
    }
    const fwx::Result<HexImage> loader = readHexImage(loaderPath, kPayloadBlockCapacity);
    const fwx::Result<HexImage> modemCode =
        loader ? readHexImage(modemCodePath, kPayloadBlockCapacity * kModemCodeBlocks)
               : fwx::Result<HexImage>(loader.failure());
    if (!loader || !modemCode) {
        const std::string& why = (!loader ? loader : modemCode).failure().message;
        return refuse(why + (looksSwapped(loaderPath, modemCodePath)
                                 ? swappedHint(loaderPath, modemCodePath)
                                 : std::string()));
    }
    if (loader->bytes.empty() || modemCode->bytes.size() < kModemCodeBlocks) {
        return refuse(fwx::shown(modemCodePath) +
                      ": the payloads need a loader and at least six bytes of modem code");
    }
    fwx::Result<std::string> file = readExecutable(input);
    if (!file) {
        return refuse(file.failure().message);
    }
    const fwx::Result<StoreLayout> store = findStore(*file, input);
    if (!store) {
        return refuse(store.failure().message);
    }
    if (const fwx::Status put = putPayloads(*file, *store, loader->bytes, modemCode->bytes, label);
        !put) {
        return refuse(fwx::shown(input) + ": " + put.failure().message);
    }
    if (loader->bytes.size() > modemCode->bytes.size()) {
        std::fprintf(stderr,
                     "%s: the loader (%s bytes) is larger than the modem code (%s bytes)%s\n",
                     kProgram, withSeparators(loader->bytes.size()).c_str(),
                     withSeparators(modemCode->bytes.size()).c_str(),
                     swappedHint(loaderPath, modemCodePath).c_str());
    }
    struct stat info {};
    // The output can be run as the input could.
    const mode_t mode = ::stat(input.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0755;
    if (const fwx::Status written = fwx::writeAtomically(output, file->data(), file->size(), mode);
        !written) {
        return refuse(written.failure().message);
    }
    return host::printAnswer(kProgram, "wrote " + fwx::shown(output) + ": " + labelShown(label) +
                                           ", " + describe(carriedPayloads(*file, *store)) + "\n");
}

int run(std::vector<std::string> args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        return host::printAnswer(kProgram, kUsageText);
    }
    if (args.size() == 1 && args[0] == "--version") {
        return host::printAnswer(kProgram, std::string(kProgram) + " " + FWX_VERSION +
                                               "\npayload layout " +
                                               std::to_string(kPayloadLayoutVersion) + "\n");
    }
    if (args.size() == 2 && args[0] == "--show") {
        return show(args[1]);
    }
    std::string label;
    if (!args.empty() && args[0].rfind("--label=", 0) == 0) {
        label = args[0].substr(8);
        args.erase(args.begin());
    }
    if (!args.empty() && args[0] == "--") {
        args.erase(args.begin());
    } else if (!args.empty() && args[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "%s: unknown option %s\n%s", kProgram, fwx::shown(args[0]).c_str(),
                     kUsageText);
        return kUsage;
    }
    if (args.size() != 4) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    return pack(label, args[0], args[1], args[2], args[3]);
}

}  // namespace

int main(int argc, char** argv) {
    fwx::prepareFileWriting();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        return refuse("out of memory");
    } catch (const std::exception& error) {
        return refuse(error.what());
    }
}
