// The option text read against the option table (option_table.h), and the help made from it.
#include "modem/settings.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "modem/option_table.h"

namespace modem {

namespace {

using options::Kind;
using options::Option;

constexpr char kIntroduction[] =
    "Simulated modem options, comma-separated, each NAME or NAME=VALUE (numbers\n"
    "decimal or 0x hex, times in milliseconds):\n"
    "\n";
// Where the help puts each option's description, and the widest line it writes.
constexpr size_t kHelpColumn = 20;
constexpr size_t kUsageIndent = 2;
constexpr size_t kHelpWidth = 77;

// A number as the options write it: decimal digits, or 0x and hexadecimal digits. No sign, no
// blanks, and no octal reading of a leading 0, so "010" is ten.
bool parseNumber(std::string_view text, uint64_t& value) {
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    uint64_t parsed = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        if (parsed > (max - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            return false;
        }
        parsed = parsed * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    value = parsed;
    return true;
}

bool parseInRange(std::string_view text, uint64_t least, uint64_t most, uint64_t& value) {
    return parseNumber(text, value) && value >= least && value <= most;
}

// A probability as a plain number: strtod alone would also take blanks, a sign, "inf".
bool parseProbability(std::string_view text, double& value) {
    const std::string copy(text);
    char* end = nullptr;
    const double p = std::strtod(copy.c_str(), &end);
    const bool plain =
        !copy.empty() && (std::isdigit(static_cast<unsigned char>(copy[0])) != 0 || copy[0] == '.');
    if (!plain || end != copy.c_str() + copy.size() || !(p >= 0.0 && p <= 1.0)) {
        return false;
    }
    value = p;
    return true;
}

// The index of `word` among the '|'-separated words of `choices`.
bool parseChoice(std::string_view word, std::string_view choices, uint64_t& index) {
    for (uint64_t i = 0; !choices.empty(); ++i) {
        const size_t bar = choices.find('|');
        if (choices.substr(0, bar) == word) {
            index = i;
            return true;
        }
        choices = bar == std::string_view::npos ? std::string_view{} : choices.substr(bar + 1);
    }
    return false;
}

// Reads the value `option` was given (none when `hasValue` is false) as its kind says.
bool parseValue(const Option& option, bool hasValue, std::string_view text, options::Value& value) {
    constexpr uint64_t kByte = 0xFF;
    if (!hasValue) {
        value.number = option.fallback;
        return option.kind == Kind::Flag || option.kind == Kind::NumberOrFlag;
    }
    switch (option.kind) {
        case Kind::Flag:
            return false;
        case Kind::Number:
        case Kind::NumberOrFlag:
            return parseInRange(text, option.least, option.most, value.number);
        case Kind::ByteOrNone:
            value.none = text == "none";
            return value.none || parseInRange(text, 0, kByte, value.number);
        case Kind::ByteAtCount: {
            const size_t at = text.find('@');
            return at != std::string_view::npos &&
                   parseInRange(text.substr(0, at), 0, kByte, value.number) &&
                   parseInRange(text.substr(at + 1), 1, std::numeric_limits<uint32_t>::max(),
                                value.count);
        }
        case Kind::Choice:
            return parseChoice(text, option.choices, value.number);
        case Kind::Probability:
            return parseProbability(text, value.probability);
    }
    return false;
}

const Option* findOption(std::string_view name) {
    for (const options::Section& section : options::sections()) {
        for (const Option& option : section.options) {
            if (option.name == name) {
                return &option;
            }
        }
    }
    return nullptr;
}

// Appends `words` to `text`, separated by blanks, as lines of at most kHelpWidth that go on
// at `indent`, the first of them from where `text` ends.
void appendWrapped(std::string& text, std::string_view words, size_t indent) {
    size_t lineStart = text.rfind('\n') + 1;
    bool first = true;
    while (!words.empty()) {
        const size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        words = blank == std::string_view::npos ? std::string_view{} : words.substr(blank + 1);
        if (!first && text.size() - lineStart + 1 + word.size() > kHelpWidth) {
            text += '\n';
            lineStart = text.size();
            text.append(indent, ' ');
        } else if (!first) {
            text += ' ';
        }
        text += word;
        first = false;
    }
}

// One entry of the help: the usages of the options it describes, and its description, whose
// lines start at kHelpColumn: on the usages' line when they leave room, else below them.
void appendEntry(std::string& text, std::string_view usages, std::string_view help) {
    text.append(kUsageIndent, ' ');
    const size_t lineStart = text.size() - kUsageIndent;
    appendWrapped(text, usages, kUsageIndent);
    if (text.size() - lineStart < kHelpColumn) {
        text.append(kHelpColumn - (text.size() - lineStart), ' ');
    } else {
        text += '\n';
        text.append(kHelpColumn, ' ');
    }
    for (size_t start = 0;;) {
        const size_t end = help.find('\n', start);
        text += help.substr(start, end - start);
        text += '\n';
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
        text.append(kHelpColumn, ' ');
    }
}

std::string makeHelp() {
    std::string text = kIntroduction;
    bool firstSection = true;
    for (const options::Section& section : options::sections()) {
        if (!firstSection) {
            text += '\n';
        }
        firstSection = false;
        text += section.heading;
        std::string usages;
        for (const Option& option : section.options) {
            if (option.usage.empty()) {
                continue;
            }
            usages += (usages.empty() ? "" : " ") + std::string(option.usage);
            if (!option.help.empty()) {
                appendEntry(text, usages, option.help);
                usages.clear();
            }
        }
    }
    return text;
}

}  // namespace

const std::string& optionHelp() {
    static const std::string help = makeHelp();
    return help;
}

fwx::Status parseOptions(std::string_view text, Settings& settings) {
    options::Target target{settings};
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view option = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (option.empty()) {
            continue;
        }
        const size_t equals = option.find('=');
        const bool hasValue = equals != std::string_view::npos;
        const Option* row = findOption(option.substr(0, equals));
        options::Value value;
        if (row == nullptr ||
            !parseValue(*row, hasValue, hasValue ? option.substr(equals + 1) : "", value)) {
            return fwx::Failure{"simulated modem: bad option '" + std::string(option) + "'", 64, 0};
        }
        row->set(target, value);
    }
    if (settings.lowWater >= settings.highWater || settings.highWater > settings.rxBuffer) {
        return fwx::Failure{"simulated modem: the marks need lowwater < highwater <= rxbuffer", 64,
                            0};
    }
    return {};
}

}  // namespace modem
