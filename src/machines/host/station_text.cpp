/*
 * Turns the text of a station file into port settings, one line at a time, stopping at the first
 * bad line with a failure that gives its number. Settings gather in a local list and reach the
 * caller's only when the whole text has passed.
 */
#include "machines/host/station_text.h"

#include <cstdio>

namespace host {
namespace {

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

Status parseStationText(const std::string& path, const std::string& text,
                        std::vector<PortSetting>& settings) {
    std::vector<PortSetting> read;
    // Runs parallel to `read`: entry i is the line that set read[i], for the duplicate message.
    std::vector<size_t> lineOf;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // After a last line without a newline this is one past the end of the text, which ends the
        // loop.
        start = end + 1;
        ++lineNumber;
        // A CRLF ending is removed first, or its carriage return would be refused as a control
        // byte.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const std::string where = path + ":" + std::to_string(lineNumber);
        // Comment lines were skipped above, so a control byte in one does no harm.
        if (const size_t at = controlByteIn(line); at != std::string::npos) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[at]));
            return badSetting(where + ": a control byte (" + code + ") in the line");
        }
        Result<PortSetting> parsed = parsePortSetting(line);
        if (!parsed) {
            return badSetting(where + ": " + parsed.failure().message);
        }
        PortSetting setting = parsed.take();
        for (size_t i = 0; i < read.size(); ++i) {
            // Compared by base address, so two spellings of one port clash. Ports already in the
            // caller's `settings` are not compared.
            if (read[i].base == setting.base) {
                return badSetting(where + ": " + portName(setting.base) +
                                  " is already set on line " + std::to_string(lineOf[i]));
            }
        }
        setting.source = where;
        read.push_back(setting);
        lineOf.push_back(lineNumber);
    }
    settings.insert(settings.end(), read.begin(), read.end());
    return {};
}

}  // namespace host
