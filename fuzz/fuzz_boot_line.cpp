// The bare PC's boot line and FWX.EXE's DOS command tail through the machine's splitter, into
// its fixed buffers: whatever the line holds, every word it has reaches the program or the
// machine in order, each whole, inside the buffer and within the argument bound; a line too
// long is refused as such, and a machine word nobody knows is named.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machines/barepc/command_line.h"

namespace {

// The machine's own words, and what each sets.
struct MachineWord {
    const char* word;
    bool barepc::CommandLine::*flag;
};
constexpr MachineWord kMachineWords[] = {
    {"fwx.debugcon", &barepc::CommandLine::debugConsole},
    {"fwx.pci", &barepc::CommandLine::pciCard},
    {"fwx.pcilist", &barepc::CommandLine::pciList},
    {"fwx.allowtestimage", &barepc::CommandLine::allowTestImage},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of `text` as a reader of the line sees them.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        if (isBlank(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !isBlank(text[end])) {
            ++end;
        }
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The line as the boot loader hands it on: up to its first NUL.
    const std::string given(reinterpret_cast<const char*>(data), size);
    const std::string line = given.substr(0, given.find('\0'));
    static barepc::CommandLine out;
    const barepc::CommandLineResult result = barepc::splitCommandLine(line.c_str(), out);

    const bool tooLong = line.size() >= barepc::kCommandLineLimit;
    fuzz::require((result == barepc::CommandLineResult::TooLong) == tooLong,
                  "a line refused as too long, or one too long taken", std::to_string(line.size()));
    // A line too long is split as far as the buffer holds it.
    const std::vector<std::string> words =
        wordsOf(line.substr(0, tooLong ? barepc::kCommandLineLimit - 1 : line.size()));

    fuzz::require(out.argc >= 0 && out.argc <= static_cast<int>(barepc::kArgumentLimit) &&
                      out.argv[out.argc] == nullptr,
                  "arguments past their bound or not ended", std::to_string(out.argc));
    std::vector<std::string> program;
    barepc::CommandLine expected{};
    std::string unknown;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i == 0 || word.rfind("fwx.", 0) != 0) {
            program.push_back(word);
            continue;
        }
        bool known = false;
        for (const MachineWord& machine : kMachineWords) {
            if (word == machine.word) {
                expected.*machine.flag = true;
                known = true;
            }
        }
        if (!known && unknown.empty()) {
            unknown = word;
        }
    }
    fuzz::require(static_cast<size_t>(out.argc) == program.size(),
                  "a word lost or one made up on the way to the program", fuzz::printable(line));
    for (int i = 0; i < out.argc; ++i) {
        const char* word = out.argv[i];
        fuzz::require(
            word >= out.text && word < out.text + sizeof out.text &&
                std::strlen(word) < sizeof out.text - static_cast<size_t>(word - out.text),
            "an argument outside the line's buffer");
        fuzz::require(
            program[static_cast<size_t>(i)] == word, "an argument not as the line had it",
            fuzz::printable(program[static_cast<size_t>(i)]) + " / " + fuzz::printable(word));
    }
    for (const MachineWord& machine : kMachineWords) {
        fuzz::require(out.*machine.flag == expected.*machine.flag,
                      "a machine word taken that the line does not hold, or one passed over",
                      std::string(machine.word) + " in " + fuzz::printable(line));
    }
    if (!tooLong) {
        fuzz::require((result == barepc::CommandLineResult::UnknownMachineWord) == !unknown.empty(),
                      "an unknown machine word taken, or a known one refused",
                      fuzz::printable(line));
    }
    if (result == barepc::CommandLineResult::UnknownMachineWord) {
        fuzz::require(out.badWord != nullptr && unknown == out.badWord,
                      "an unknown machine word named as another", fuzz::printable(line));
    }
    return 0;
}
