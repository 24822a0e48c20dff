// A file the payload tools write whole or not at all: into "<path>.part", then renamed over
// `path`, so that a build step or a pack that fails never leaves half a file behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/result.h"

// Writes `size` bytes from `data` to `path`, with the permissions `mode` when it is not 0.
// The failure is "<file>: <the system's reason>".
fwx::Status writeAtomically(const std::string& path, const void* data, size_t size,
                            mode_t mode = 0);
