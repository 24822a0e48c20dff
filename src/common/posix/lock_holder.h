// Who holds a lock on a device: Linux lists every lock in /proc/locks with the process id
// and the device and inode of the file; /proc/<pid>/comm names the process.
#pragma once

#include <sys/types.h>

#include <string>

namespace fwx {

// The pid holding a FLOCK on the file with inode `inode` on the file system `deviceMajor`:
// `deviceMinor`, found in `locksText` (the text of /proc/locks). Returns 0 when none is
// listed. Waiters ("->" lines) are not holders.
pid_t findFlockHolder(const std::string& locksText, unsigned deviceMajor, unsigned deviceMinor,
                      unsigned long inode);

// A short description of who holds the lock on the open file `fd`: "process 1234 (fwx)",
// "process 1234" when its name cannot be read, or empty when Linux cannot tell.
std::string describeLockHolder(int fd);

// The same for the file at `path` (links followed), without opening it: opening a serial
// port can change its modem-control lines. Empty when nobody holds a lock on it, or it
// cannot be looked up.
std::string describeLockHolderOf(const std::string& path);

}  // namespace fwx
