#pragma once
// A pty of the test's own: its slave is a device any run may open, and the master is closed
// when it goes, which hangs the slave up.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace fwxtest {

struct TestPty {
    TestPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            path = ptsname(master);
        }
    }
    ~TestPty() {
        if (master >= 0) {
            close(master);
        }
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;
    int master = -1;
    std::string path;  // the slave's, empty when the pty could not be made
};

}  // namespace fwxtest
