// The files the standalone modem writes when it stops: its report (what it received and
// measured) and an image of its flash.
#pragma once

#include <string>

#include "machines/host/line_bridge.h"
#include "modem/line_modem.h"

namespace modem {

// Whether `path`, given with `option`, can be written: empty when it can, else what is wrong
// ("--report: the value is empty", "--report=out/r: No such file or directory"). A file
// that can be written is made (empty) now.
std::string checkOutputFile(const std::string& option, const std::string& path);

// Write the report and the flash image. Each returns empty, or what went wrong with `path`.
std::string writeReport(const std::string& path, const LineModem& modemSide,
                        const host::LineBridge& hostSide);
std::string writeFlash(const std::string& path, const LineModem& modemSide);

}  // namespace modem
