// The files the standalone modem writes when it stops: its report (what it received and
// measured) and an image of its flash.
#pragma once

#include <optional>
#include <string>

#include "common/posix/output_file.h"
#include "machines/host/line_bridge.h"
#include "modem/line_modem.h"

namespace modem {

// Whether `path`, given with `option`, can be written at the end: empty when it can, with the
// file in `file` (a FIFO opened now, without waiting), else what is wrong ("--report: the value
// is empty", "--report=out/r: No such file or directory", "--report=f: a FIFO nobody reads").
std::string openOutputFile(const std::string& option, const std::string& path,
                           std::optional<fwx::OutputFile>& file);

// Write the report and the flash image. Each returns empty, or what went wrong with the file.
std::string writeReport(fwx::OutputFile& file, const LineModem& modemSide,
                        const host::LineBridge& hostSide);
std::string writeFlash(fwx::OutputFile& file, const LineModem& modemSide);

}  // namespace modem
