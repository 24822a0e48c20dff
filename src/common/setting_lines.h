// The lines of a settings file: fwx's station files (ports.conf) and fwx-station's slot files
// are read the same way. Each line that is not blank and not a comment (its first non-blank
// character '#') is one setting; what a setting says is the reader's.
//
// The files are often written on Windows or by an editor that marks them as UTF-8: a byte
// order mark at the start is dropped and a CR before each LF is part of the line ending. Any
// other control byte but a tab is refused, since it would cut a line short or reach the
// terminal that shows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"

namespace fwx {

struct SettingLine {
    size_t number = 0;  // counted from 1, as an editor does
    std::string text;   // without the line ending; leading and trailing blanks kept
};

// The setting lines of the file `path`, whose whole content is `text`, in file order. The
// failure is one line naming the file and the line: "PATH:3: a control byte (0x1B) in the
// line".
Result<std::vector<SettingLine>> settingLines(const std::string& path, const std::string& text);

}  // namespace fwx
