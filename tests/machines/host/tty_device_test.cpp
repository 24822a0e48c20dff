/*
 * Drives a serial device wrapper over pseudo-terminals, so no real port is needed. A helper makes
 * a pair and opens its slave through the wrapper; the tests then write on one end and read on the
 * other, or read the line settings back through the master. The pair has to stay alive for as long
 * as the device on its slave is used. Other cases cover locking, paths that are no terminal, and
 * the hint given for a file whose group the user lacks.
 */
#include "machines/host/posix/tty_device.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "machines/host/posix/port_list.h"
#include "machines/host/posix/pty_pair.h"
#include "support/scratch_folder.h"

namespace {

using host::PtyPair;
using host::TtyDevice;

// Reads from `fd` until `count` bytes came or half a second passed without any.
std::string readFor(int fd, size_t count) {
    std::string got;
    while (got.size() < count) {
        pollfd wait{fd, POLLIN, 0};
        // The 500 ms start afresh for each chunk, so a slow sender is waited for, while missing
        // bytes give a short string that fails the caller's comparison instead of hanging the
        // test.
        if (poll(&wait, 1, 500) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// The slave's settings as the far end sees them: on Linux the master reports the slave's.
termios farView(const PtyPair& pair) {
    // Zeroed first, so that a failed tcgetattr leaves defined values for the checks that follow.
    termios mode{};
    EXPECT_EQ(tcgetattr(pair.masterFd(), &mode), 0);
    return mode;
}

// Members are destroyed in reverse order, so the device closes before the pair it is open on. A
// null device means that one of the two steps failed, which callers assert before use.
struct Opened {
    std::unique_ptr<PtyPair> pair;
    std::unique_ptr<TtyDevice> device;
};

Opened openPair(int32_t rate) {
    Opened opened;
    // The pair starts at 9600, so a test that opens at another rate, such as 57600, shows that
    // opening the device set the speed.
    auto pair = PtyPair::create(9600);
    EXPECT_TRUE(pair) << pair.failure().message;
    if (pair) {
        opened.pair = pair.take();
        auto device = TtyDevice::open(opened.pair->slavePath(), rate);
        EXPECT_TRUE(device) << device.failure().message;
        if (device) {
            opened.device = device.take();
        }
    }
    return opened;
}

TEST(TtyDevice, opens_raw_8n1_without_kernel_flow_control_or_hang_up_on_close) {
    Opened line = openPair(57600);
    ASSERT_TRUE(line.device);
    const termios mode = farView(*line.pair);
    EXPECT_EQ(cfgetospeed(&mode), B57600);
    EXPECT_EQ(cfgetispeed(&mode), B57600);
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(mode.c_oflag & OPOST, 0u);
}

TEST(TtyDevice, carries_every_byte_value_both_ways_unchanged) {
    Opened line = openPair(115200);
    ASSERT_TRUE(line.device);
    // The string holds a zero byte, so it is built and compared by length, never as a C string.
    std::string all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<char>(value));  // XON, XOFF, CR, Ctrl-C among them
    }
    ASSERT_TRUE(line.device->writeAll(reinterpret_cast<const uint8_t*>(all.data()), all.size()));
    EXPECT_EQ(readFor(line.pair->masterFd(), all.size()), all);

    ASSERT_EQ(write(line.pair->masterFd(), all.data(), all.size()), 256);
    std::string back;
    // Bytes may arrive in pieces or not yet be there: an empty read returns 0 and sleeps 2 ms, so
    // 100 tries wait about 200 ms at the least before the comparison fails.
    for (int tries = 0; tries < 100 && back.size() < all.size(); ++tries) {
        uint8_t buffer[300];
        const long n = line.device->readSome(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        back.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        if (n == 0) {
            usleep(2000);
        }
    }
    EXPECT_EQ(back, all);
}

TEST(TtyDevice, changes_speed_only_after_the_bytes_sent_at_the_old_one) {
    Opened line = openPair(19200);
    ASSERT_TRUE(line.device);
    const uint8_t sync = 0x55;
    ASSERT_TRUE(line.device->writeAll(&sync, 1));
    ASSERT_TRUE(line.device->setSpeed(9600));
    EXPECT_EQ(line.device->speed(), 9600);
    // The cast binds the returned temporary to a const reference, which gives it an address to
    // take; it lives until the end of the full expression.
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(farView(*line.pair))), B9600);
    EXPECT_EQ(readFor(line.pair->masterFd(), 1), "\x55");
    EXPECT_FALSE(line.device->setSpeed(12345)) << "a rate with no termios speed";
    EXPECT_EQ(line.device->speed(), 9600);
}

TEST(TtyDevice, takes_a_pty_without_modem_control_lines_as_success) {
    Opened line = openPair(9600);
    ASSERT_TRUE(line.device);
    EXPECT_TRUE(line.device->setModemLines(true, true));
    EXPECT_TRUE(line.device->setModemLines(false, true));
    EXPECT_FALSE(line.device->lowLatency()) << "a pty has no serial settings";
}

TEST(TtyDevice, refuses_a_device_held_elsewhere_naming_the_holder) {
    Opened line = openPair(9600);
    ASSERT_TRUE(line.device);
    // The second open comes from the same process, so the holder named in the message is this
    // test's own pid.
    auto second = TtyDevice::open(line.pair->slavePath(), 9600);
    ASSERT_FALSE(second);
    const std::string error = second.failure().message;
    EXPECT_NE(
        error.find(line.pair->slavePath() + ": in use by process " + std::to_string(getpid())),
        std::string::npos)
        << error;
    EXPECT_NE(error.find("locked"), std::string::npos) << error;

    // Only the device goes; the pair stays open, so the slave path still exists for the next open.
    line.device.reset();
    auto again = TtyDevice::open(line.pair->slavePath(), 9600);
    EXPECT_TRUE(again) << "the lock goes with the device: " << again.failure().message;
    const termios after = farView(*line.pair);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "closing must never hang up the modem";
}

TEST(TtyDevice, refuses_what_is_not_a_usable_tty_with_the_reason) {
    struct Case {
        const char* path;
        const char* reason;
    };
    for (const Case& c : {Case{"/dev/no-such-tty", "cannot open: No such file or directory"},
                          Case{"/dev/null", "not a terminal device"}}) {
        auto opened = TtyDevice::open(c.path, 9600);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().message, std::string(c.path) + ": " + c.reason);
    }
}

}  // namespace

namespace {

// A device of a group this user is not in (as serial ports are dialout's): what cannot be
// opened for lack of rights says which group to join and how; a group of the user's says
// nothing more. The file's group can be set only by root or a member of it.
TEST(TtyDevice, a_port_of_a_group_the_user_is_not_in_names_the_group_to_join) {
    const group* dialout = getgrnam("dialout");
    fwxtest::ScratchFolder folder("permission-hint");
    const std::string device = folder.file("ttyUSB9");
    std::ofstream(device).close();
    // The null test comes first because the chown reads dialout; an owner of -1 leaves the file's
    // owner as it is.
    if (dialout == nullptr || chown(device.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) != 0) {
        GTEST_SKIP() << "no dialout group, or this user may not give a file to it";
    }
    gid_t groups[256];
    const int count = getgroups(256, groups);
    // getgroups returns -1 on failure, and clamping that to 0 makes the range empty, so the user
    // then counts as no member.
    if (std::find(groups, groups + std::max(count, 0), dialout->gr_gid) !=
        groups + std::max(count, 0)) {
        EXPECT_EQ(host::permissionHint(device), "");
        return;
    }
    EXPECT_EQ(host::permissionHint(device),
              " (the device belongs to group dialout; join it with: sudo usermod -aG dialout "
              "$USER, then log in again)");
}

}  // namespace
