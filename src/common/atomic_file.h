// A file the tools beside fwx (the payload tools, the standalone modem) write whole or not at
// all, and only where a file of the user's may stand.
//
// Principles of operation:
// - The output is a regular file or nothing yet: a device node, a folder, a FIFO or a
//   symbolic link in its place is refused before anything is written, so that "/dev/null"
//   named as the output is never replaced, and a link never leads the write elsewhere.
// - The bytes go to a temporary file that mkstemp() creates in the output's folder with a
//   name nobody can guess, exclusively (a name planted there beforehand, a link among them,
//   makes it pick another), and only a complete, synced file is renamed over the output.
// - On every failure the temporary file is removed, including when the tool is ended by
//   SIGINT, SIGTERM or SIGHUP while writing; a file-size limit is a failure ("File too
//   large") rather than the SIGXFSZ that would kill the tool and leave half a file.
// - On Windows (common/windows) the same with the system's own means: a device name (NUL,
//   COM1), a folder or a link in the output's place is refused, the temporary file is made
//   with a name of its own that must not exist yet, flushed and moved over the output, and
//   Ctrl-C, Ctrl-Break or a closed console while writing remove it. Windows keeps no
//   permission bits: `mode` is not used there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/result.h"

namespace fwx {

// Whether `path` can be written as an output: it does not exist, or it is a regular file.
// The failure is "<file>: <why>".
Status checkOutputFile(const std::string& path);

// Writes `size` bytes from `data` to `path`, with the permissions `mode` when it is not 0,
// else those a new file gets under the umask. The failure is "<file>: <the reason>"; the file
// at `path` is then as it was.
Status writeAtomically(const std::string& path, const void* data, size_t size, mode_t mode = 0);

// Done once at the start of a tool that writes files: SIGXFSZ is ignored, so that a write past
// the file-size limit fails with EFBIG and is said.
void prepareFileWriting();

}  // namespace fwx
