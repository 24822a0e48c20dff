// The Linux executable's own settings: its host options, the port statements of --port and
// of the station files, the station files themselves, and the port variables of the
// environment. The input is texts separated by NUL bytes (a station file takes the rest of
// the input as it stands, NULs and all); the first byte chooses which takes them.
// Every parser either takes a text or refuses it with one line; what it takes names a base
// consistently, and no setting it takes holds a control byte.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machines/host/environment.h"
#include "machines/host/host_options.h"
#include "machines/host/port_settings.h"
#include "machines/host/posix/host_ports.h"
#include "machines/host/posix/station_config.h"

extern char** environ;

namespace {

constexpr size_t kMostTexts = 12;

std::vector<std::string> textsOf(fuzz::InputBytes& input) {
    std::vector<std::string> texts(1);
    while (!input.empty()) {
        const auto byte = static_cast<char>(input.next());
        if (byte == '\0') {
            if (texts.size() == kMostTexts) {
                break;
            }
            texts.emplace_back();
        } else {
            texts.back().push_back(byte);
        }
    }
    return texts;
}

// Set when a text holds a newline: a refusal quotes what it refuses as it stands.
bool quotesNewline = false;

void requireOneLine(const std::string& error, const char* what) {
    fuzz::require(!error.empty() && (quotesNewline || error.find('\n') == std::string::npos), what,
                  fuzz::printable(error));
}

void hostOptions(std::vector<std::string> args) {
    args.insert(args.begin(), "fwx");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    host::HostOptions options;
    const host::Status parsed =
        host::parseHostOptions(static_cast<int>(args.size()), argv.data(), options);
    if (!parsed) {
        requireOneLine(parsed.failure().message, "a host option refusal of other than one line");
        return;
    }
    fuzz::require(!options.programArgs.empty() && options.programArgs[0] == "fwx",
                  "the program's name not handed on");
    fuzz::require(options.programArgs.size() <= args.size(), "more program arguments than given");
    for (const host::PortSetting& port : options.ports) {
        fuzz::require(port.com == host::comOfBase(port.base), "a --port naming its base twice",
                      fuzz::printable(port.value));
    }
}

void portStatements(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        const host::Result<host::PortSetting> parsed = host::parsePortSetting(text);
        if (!parsed) {
            requireOneLine(parsed.failure().message,
                           "a port statement refusal of other than one line");
            continue;
        }
        const host::PortSetting& setting = *parsed;
        fuzz::require(setting.com == host::comOfBase(setting.base),
                      "a port statement naming its base twice", fuzz::printable(text));
    }
}

// Each text as NAME=VALUE in the environment, under the names the wiring reads, as setenv
// would leave it (a later value of a name replaces an earlier one, a value ends at a NUL).
// The environment is this input's own array rather than setenv's: glibc keeps every value
// setenv ever replaced, which over millions of inputs grows without bound.
void portVariables(const std::vector<std::string>& texts) {
    std::vector<std::string> entries;
    for (const std::string& text : texts) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        const std::string name = "FWX_" + text.substr(0, equals);
        if (name.find('\0') != std::string::npos) {
            continue;
        }
        const std::string entry = name + "=" + std::string(text.c_str() + equals + 1);
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (same != entries.end()) {
            *same = entry;
        } else {
            entries.push_back(entry);
        }
    }
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.push_back(*entry);
    }
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);
    char** const started = environ;
    environ = environment.data();
    const host::PortPlan plan = host::portPlanFromEnvironment();
    environ = started;
    if (!plan.error.empty()) {
        requireOneLine(plan.error, "a bad port variable said in other than one line");
        return;
    }
    for (size_t i = 0; i < plan.ports.size(); ++i) {
        const host::PortAssignment& port = plan.ports[i];
        fuzz::require(port.irq >= 2 && port.irq <= 7, "a port on a line no board has",
                      port.variable);
        for (size_t j = i + 1; j < plan.ports.size(); ++j) {
            fuzz::require(plan.ports[j].base != port.base, "two ports at one base",
                          port.variable + " " + plan.ports[j].variable);
        }
    }
    for (const std::string& notice : plan.notices) {
        requireOneLine(notice, "a notice of other than one line");
    }
}

bool holdsControlByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

// The bytes as a station file, read from a file in memory.
void stationFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("ports.conf", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return;
    }
    std::vector<host::PortSetting> settings;
    const host::Status read =
        host::readStationFile("/proc/self/fd/" + std::to_string(fd), settings);
    if (!read) {
        const std::string& error = read.failure().message;
        fuzz::require(settings.empty(), "a refused station file that still set ports");
        fuzz::require(
            error.find('\n') == std::string::npos && error.find('\0') == std::string::npos,
            "a station file refusal of other than one line", fuzz::printable(error));
        return;
    }
    for (const host::PortSetting& setting : settings) {
        fuzz::require(!holdsControlByte(setting.value),
                      "a station file setting with a control byte", fuzz::printable(setting.value));
        fuzz::require(setting.com == host::comOfBase(setting.base),
                      "a station file line naming its base twice", fuzz::printable(setting.value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The port variables of the environment the fuzzer started in would stand in every plan.
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("FWX_", 0) == 0) {
            names.push_back(variable.substr(0, variable.find('=')));
        }
    }
    for (const std::string& name : names) {
        unsetenv(name.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A first byte of 0xF0 or more: a station file; otherwise its remainder by 3.
    if (size > 0 && data[0] >= 0xF0) {
        stationFile(data + 1, size - 1);
        return 0;
    }
    fuzz::InputBytes input(data, size);
    const uint8_t parser = input.next() % 3;
    const std::vector<std::string> texts = textsOf(input);
    quotesNewline = false;
    for (const std::string& text : texts) {
        quotesNewline = quotesNewline || text.find('\n') != std::string::npos;
    }
    if (parser == 0) {
        hostOptions(texts);
    } else if (parser == 1) {
        portStatements(texts);
    } else {
        portVariables(texts);
    }
    return 0;
}
