// Names from outside (a device path, a link name) as standard error and listings show them.
#pragma once

#include <string>

namespace fwx {

// `text` as it stands when it holds no control byte; otherwise in single quotes with each
// control byte, and each quote and backslash, written as an escape ("'/dev/tty\x1b[2J'"), so
// that a name can never move the cursor or clear the screen it is shown on.
std::string shown(const std::string& text);

}  // namespace fwx
