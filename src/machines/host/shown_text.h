// The host layer's name for how names from outside are shown.
#pragma once

#include "common/shown_text.h"

namespace host {

using fwx::allVisible;
using fwx::shown;
using fwx::visible;

}  // namespace host
