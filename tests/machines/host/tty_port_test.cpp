#include "machines/host/tty_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "machines/host/posix/posix_system.h"
#include "machines/host/posix/pty_pair.h"
#include "machines/pc/board.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"

namespace {

constexpr uint16_t kCom2 = 0x2F8;
constexpr uint16_t kData = 0;
constexpr uint16_t kInterruptEnable = 1;
constexpr uint16_t kDivisorHigh = 1;
constexpr uint16_t kLineControl = 3;
constexpr uint16_t kModemControl = 4;
constexpr uint16_t kLineStatus = 5;
constexpr uint16_t kScratch = 7;
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t k8N1 = 0x03;

// COM2 of a PC model in virtual time with a tty attachment as its UART's backend, wired the
// way the executable wires FWX_COM2.
struct TtyRig {
    explicit TtyRig(const std::string& path)
        : machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>()), board(machine) {
        pc::SerialPort& port = board.com(2);
        uart = port.uart.get();
        tty = std::make_unique<host::TtyPort>(machine, *port.uart, *port.line, path, nullptr,
                                              system, diagnostics);
        pc::Board::wire(port, &tty->lineEnd());
    }

    host::PosixSystem system;
    host::Diagnostics diagnostics{"fwx"};
    pc::Machine machine;
    pc::Board board;
    pc::Uart8250* uart = nullptr;
    std::unique_ptr<host::TtyPort> tty;
};

std::unique_ptr<host::PtyPair> makePty() {
    auto pty = host::PtyPair::create(9600);
    EXPECT_TRUE(pty) << pty.failure().message;
    return pty ? pty.take() : nullptr;
}

// Loads `divisor` into the UART's latch, as the program does.
void loadDivisor(pc::Machine& machine, uint8_t divisor) {
    machine.ioWrite(kCom2 + kLineControl, kDlab | k8N1);
    machine.ioWrite(kCom2 + kData, divisor);
    machine.ioWrite(kCom2 + kDivisorHigh, 0);
    machine.ioWrite(kCom2 + kLineControl, k8N1);
}

// The output speed of the tty behind the master side of a pty.
speed_t speedSeenBy(const host::PtyPair& pty) {
    termios mode{};
    tcgetattr(pty.masterFd(), &mode);
    return cfgetospeed(&mode);
}

// Whether another open of `path` can take the lock that serial tools take.
bool lockIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(TtyPort, opens_and_locks_the_tty_at_the_first_access_of_its_uart_only) {
    auto pty = makePty();
    ASSERT_NE(pty, nullptr);
    TtyRig rig(pty->slavePath());
    EXPECT_FALSE(rig.tty->isOpen());
    EXPECT_TRUE(lockIsFree(pty->slavePath()));

    rig.machine.ioRead(kCom2 + kLineStatus);

    EXPECT_TRUE(rig.tty->isOpen());
    EXPECT_FALSE(rig.tty->refused());
    EXPECT_FALSE(lockIsFree(pty->slavePath()));
    rig.tty.reset();
    EXPECT_TRUE(lockIsFree(pty->slavePath()));
}

TEST(TtyPort, takes_a_new_divisor_once_the_character_at_the_old_rate_has_left) {
    auto pty = makePty();
    ASSERT_NE(pty, nullptr);
    TtyRig rig(pty->slavePath());
    loadDivisor(rig.machine, 12);
    rig.machine.ioWrite(kCom2 + kData, 0x55);
    const pc::Picos sent = rig.machine.now();
    loadDivisor(rig.machine, 6);

    EXPECT_EQ(speedSeenBy(*pty), B9600) << "the speed changed under a character at 9600 bit/s";
    rig.machine.advanceTo(sent + 10 * pc::bitTime(12) + pc::kPicosPerMicro);
    EXPECT_EQ(speedSeenBy(*pty), B19200);
    uint8_t byte = 0;
    EXPECT_EQ(::read(pty->masterFd(), &byte, 1), 1);
    EXPECT_EQ(byte, 0x55);
}

// Bytes from the modem reach a UART whose program has not read the last one, as when the host
// let fwx fall behind its line. A program that asked to be interrupted for each byte gets
// every one, in order, as it reads them; one that polls without reading loses them to
// overruns, as on a wire.
TEST(TtyPort, holds_the_next_byte_for_an_interrupt_driven_uart_until_its_program_reads) {
    const uint8_t sent[] = {0x13, 0x11, 0x14};
    for (const bool interruptDriven : {true, false}) {
        SCOPED_TRACE(interruptDriven ? "interrupt-driven" : "polled");
        auto pty = makePty();
        ASSERT_NE(pty, nullptr);
        TtyRig rig(pty->slavePath());
        loadDivisor(rig.machine, 12);
        // Received-data interrupts with OUT2 on; the 8259 keeps IRQ 3 masked, so no handler
        // runs and nothing reads the UART until the test does.
        rig.machine.ioWrite(kCom2 + kModemControl, interruptDriven ? 0x0B : 0x03);
        rig.machine.ioWrite(kCom2 + kInterruptEnable, 0x01);
        ASSERT_EQ(::write(pty->masterFd(), sent, sizeof sent), 3);

        rig.machine.advanceTo(rig.machine.now() + pc::kPicosPerSecond);
        if (!interruptDriven) {
            EXPECT_EQ(rig.uart->overruns(), 2u);
            EXPECT_EQ(rig.machine.ioRead(kCom2 + kData), sent[2]);
            continue;
        }
        for (const uint8_t expected : sent) {
            EXPECT_EQ(rig.uart->overruns(), 0u);
            EXPECT_EQ(rig.machine.ioRead(kCom2 + kLineStatus) & 0x01, 0x01);
            EXPECT_EQ(rig.machine.ioRead(kCom2 + kData), expected);
            // The next starts a character time after the read and takes one on the line.
            rig.machine.advanceTo(rig.machine.now() + 20 * pc::bitTime(12) + pc::kPicosPerMicro);
        }
        EXPECT_EQ(rig.machine.ioRead(kCom2 + kLineStatus) & 0x01, 0x00);
    }
}

// The modem's sync echo at 9,600 bit/s and the identity it sends 10 ms later at the
// operator's rate can reach a busy host in one read. The identity then reaches the UART at
// the rate the program has meanwhile set, intact, not at the echo's rate.
TEST(TtyPort, an_answer_read_with_the_one_before_it_comes_at_the_rate_the_program_set_since) {
    auto pty = makePty();
    ASSERT_NE(pty, nullptr);
    TtyRig rig(pty->slavePath());
    loadDivisor(rig.machine, 12);
    rig.machine.ioWrite(kCom2 + kModemControl, 0x0B);
    rig.machine.ioWrite(kCom2 + kInterruptEnable, 0x01);
    const uint8_t echoAndIdentity[] = {0x55, 0xE2};
    ASSERT_EQ(::write(pty->masterFd(), echoAndIdentity, 2), 2);
    rig.machine.advanceTo(rig.machine.now() + pc::kPicosPerSecond / 10);
    ASSERT_EQ(rig.machine.ioRead(kCom2 + kLineStatus) & 0x01, 0x01);
    EXPECT_EQ(rig.machine.ioRead(kCom2 + kData), 0x55);
    loadDivisor(rig.machine, 1);  // the program takes the echo and sets 115,200 bit/s
    rig.machine.advanceTo(rig.machine.now() + pc::kPicosPerSecond / 100);
    const uint8_t status = rig.machine.ioRead(kCom2 + kLineStatus);
    EXPECT_EQ(status & 0x09, 0x01) << "data ready, no framing error";
    EXPECT_EQ(rig.machine.ioRead(kCom2 + kData), 0xE2);
}

TEST(TtyPort, refuses_a_tty_held_elsewhere_on_stderr_and_leaves_a_missing_uart) {
    auto pty = makePty();
    ASSERT_NE(pty, nullptr);
    const int holder = ::open(pty->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    TtyRig rig(pty->slavePath());

    testing::internal::CaptureStderr();
    rig.machine.ioWrite(kCom2 + kModemControl, 0x0B);
    rig.machine.ioWrite(kCom2 + kScratch, 0x5A);
    const uint8_t scratch = rig.machine.ioRead(kCom2 + kScratch);
    const uint8_t status = rig.machine.ioRead(kCom2 + kLineStatus);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(rig.tty->refused());
    EXPECT_FALSE(rig.tty->isOpen());
    EXPECT_EQ(scratch, 0xFF);
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(rig.uart->mcr(), 0) << "a write reached the UART behind a refused tty";
    EXPECT_NE(said.find(pty->slavePath()), std::string::npos) << said;
    EXPECT_NE(said.find("the port is treated as missing"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "reported more than once: " << said;
    ::close(holder);
}

}  // namespace
