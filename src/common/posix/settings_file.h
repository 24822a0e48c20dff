// Where a POSIX system keeps a settings file of fwx's tools, and how one is read whole.
//
// A file named NAME (for example "fwx/ports.conf") is looked for in the XDG places: the
// system's is the first found in $XDG_CONFIG_DIRS (default /etc/xdg), the user's is in
// $XDG_CONFIG_HOME (default ~/.config). A settings file is small and read without waiting, so
// that a FIFO in its place cannot hold the tool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"

namespace fwx {

// The files called `name` in the XDG places that are there, the system's first.
std::vector<std::string> configFilePaths(const std::string& name);

// The whole text of the settings file `path`; empty when there is no file there at all. The
// failure names the file and what is wrong: it is not a regular file, it cannot be read (a
// loop of links, no permission), or it is larger than `maxBytes`.
Result<std::string> readSettingsFile(const std::string& path, size_t maxBytes);

}  // namespace fwx
