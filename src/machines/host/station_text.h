// What a station file says, whichever host read it: each line "COMn = DEVICE" or "HEX =
// DEVICE" (a base address, as FWX_PORT_<hex>), with the same values the variables take; blank
// lines and '#' comments are skipped, a byte order mark and CR LF line endings are taken as
// every settings file's are (common/setting_lines.h). Where the files are and how they are
// read is the host's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "machines/host/failure.h"
#include "machines/host/port_settings.h"

namespace host {

// A station file maps a handful of ports; anything much larger is not one.
inline constexpr size_t kMaxStationFileBytes = size_t{64} * 1024;

// Reads the settings of the station file `path`, whose whole content is `text`, into
// `settings` (appended in file order). The failure is one line that names the file and the
// line and what is wrong: a line that is not a setting, a control byte, a port named twice.
// Nothing is appended on failure.
Status parseStationText(const std::string& path, const std::string& text,
                        std::vector<PortSetting>& settings);

}  // namespace host
