// The host layer's results: the shared result type, and the failure of a setting fwx cannot
// run with (exit 64).
#pragma once

#include <string>
#include <utility>

#include "common/result.h"
#include "machines/host/exit_codes.h"

namespace host {

using fwx::Failure;
using fwx::Result;
using fwx::Status;

// A failure that stops the run as a bad host setting (exit 64).
inline Failure badSetting(std::string message) {
    return Failure{std::move(message), kExitBadHostSetting, 0};
}

}  // namespace host
