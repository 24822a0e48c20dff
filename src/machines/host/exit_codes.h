// Exit codes of the host executables outside the program's own statuses, which use 0 to 32
// and the modem's bytes of 0x80 and more.
#pragma once

namespace host {

// A host setting that cannot be used (an attachment variable, a host option, the station
// configuration): fwx stops before the program starts, with one line on standard error.
inline constexpr int kExitBadHostSetting = 64;

}  // namespace host
