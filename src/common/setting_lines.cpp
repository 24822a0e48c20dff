#include "common/setting_lines.h"

#include <cstdio>

namespace fwx {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The first byte of `line` below a space other than a tab, or the DEL byte; npos when none.
size_t controlByteIn(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

Result<std::vector<SettingLine>> settingLines(const std::string& path, const std::string& text) {
    std::vector<SettingLine> lines;
    size_t start = text.rfind(kByteOrderMark, 0) == 0 ? sizeof kByteOrderMark - 1 : 0;
    size_t number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        if (const size_t at = controlByteIn(line); at != std::string::npos) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[at]));
            return Failure{path + ":" + std::to_string(number) + ": a control byte (" + code +
                           ") in the line"};
        }
        lines.push_back(SettingLine{number, std::move(line)});
    }
    return lines;
}

}  // namespace fwx
