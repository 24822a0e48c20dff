// The host layer's name for a descriptor with one owner.
#pragma once

#include "common/unique_fd.h"

namespace host {

using fwx::UniqueFd;

}  // namespace host
