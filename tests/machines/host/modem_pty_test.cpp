// The standalone modem's side of a pty, driven by hand as the program's side would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "machines/host/posix/tty_device.h"
#include "protocol/protocol.h"
#include "support/standalone_modem.h"

namespace {

// What the modem sends within `ms` milliseconds, as it arrives on the pty.
std::string readFor(int fd, int ms) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        pollfd wanted{fd, POLLIN, 0};
        if (poll(&wanted, 1, 10) > 0) {
            char buffer[64];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    return got;
}

// The far side sets 9,600 bit/s for the echo and is late to set the operator's rate again,
// as a busy host is: the modem's answer at 115,200 still crosses the pty as it was sent, for
// the far side's UART to judge, rather than being garbled by the pty's stale speed.
TEST(ModemPty, an_answer_crosses_the_pty_as_sent_whatever_speed_the_pty_was_left_at) {
    hostrun::StandaloneModem modem("", "pty-by-hand", hostrun::Payload::Short);
    ASSERT_FALSE(modem.pty.empty());
    const int fd = ::open(modem.pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(host::makeRaw(fd, 115200));
    ASSERT_EQ(write(fd, WakeSequence, sizeof WakeSequence),
              static_cast<ssize_t>(sizeof WakeSequence));
    const std::string ack = readFor(fd, 300);
    ASSERT_EQ(ack.size(), 1u) << "no acknowledgement";

    ASSERT_TRUE(host::makeRaw(fd, 19200));
    ASSERT_EQ(write(fd, &SyncByte, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(host::makeRaw(fd, 9600));
    const std::string answer = readFor(fd, 500);  // the pty stays at 9,600
    ::close(fd);
    modem.stop();
    // The echo, then the identity as the modem sends it: country 0xE2, platform 0x0D and two
    // reserved zero bytes.
    EXPECT_EQ(answer, std::string("\x55\xE2\x0D\x00\x00", 5)) << testing::PrintToString(answer);
}

}  // namespace
