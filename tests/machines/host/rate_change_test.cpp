// A divisor the program sets while bytes sent at the old rate are still in the serial device:
// each byte leaves the device at the rate it was sent at. The device here is a model on the
// machine's clock that sends its queue at the speed in force, so that a byte's speed and time
// of leaving are exact; the same tests run on every host's build.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machines/host/clock_waitables.h"
#include "machines/host/host_system.h"
#include "machines/host/tty_port.h"
#include "machines/pc/board.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "platform/uart8250_registers.h"

namespace {

constexpr uint16_t kCom2 = 0x2F8;
constexpr uint16_t kData = 0;
constexpr uint16_t kDivisorHigh = 1;
constexpr uint16_t kLineControl = 3;
constexpr uint16_t kLineStatus = 5;
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t k8N1 = 0x03;

// A byte as it left the device.
struct Left {
    uint8_t byte;
    int32_t rate;
    pc::Picos at;  // when its stop bit ended
    bool operator==(const Left&) const = default;
};

class ModelDevice;

// What the device did, kept by the test beyond the device's life.
struct DeviceLog {
    ModelDevice* open = nullptr;
    std::vector<Left> left;
    std::vector<std::pair<int32_t, pc::Picos>> speedsSet;  // rate, machine time
};

// A serial device that sends its queue one byte after the other at the speed in force when
// each starts, on the machine's clock (plus what waits at the end of the run let pass).
// `stuck`: nothing ever leaves, as with flow control held.
class ModelDevice final : public host::SerialDevice {
  public:
    ModelDevice(pc::Machine& machine, int32_t rate, DeviceLog& log, bool stuck)
        : machine_(machine), speed_(rate), log_(log), stuck_(stuck) {
        log_.open = this;
    }
    ~ModelDevice() override { log_.open = nullptr; }
    ModelDevice(const ModelDevice&) = delete;
    ModelDevice& operator=(const ModelDevice&) = delete;

    host::HostHandle handle() const override { return -1; }
    host::Transfer readSome(uint8_t*, size_t) override { return {}; }
    host::Transfer writeSome(const uint8_t* bytes, size_t count) override {
        advance();
        queue_.insert(queue_.end(), bytes, bytes + count);
        return host::Transfer{count};
    }
    bool waitWritable(int32_t) override { return true; }

    const std::string& path() const override { return path_; }
    bool hasSpeed(int32_t bitRate) const override { return pc::kTopBitRate % bitRate == 0; }
    host::Status setSpeed(int32_t bitRate) override {
        advance();
        speed_ = bitRate;
        log_.speedsSet.emplace_back(bitRate, machine_.now());
        return {};
    }
    int32_t speed() const override { return speed_; }
    host::Status setModemLines(bool, bool) override { return {}; }
    bool modemInputs(host::ModemInputs&) const override { return false; }
    size_t queuedOutput() const override {
        const_cast<ModelDevice*>(this)->advance();
        return queue_.size();
    }
    size_t waitForOutput(int32_t millis) override {
        waited_ += millis * pc::kPicosPerMilli;
        return queuedOutput();
    }
    size_t finishOutput() override {
        const size_t stuck = waitForOutput(500);
        queue_.clear();
        return stuck;
    }

  private:
    // Sends what has had the time to leave by now.
    void advance() {
        const pc::Picos now = machine_.now() + waited_;
        while (!stuck_ && !queue_.empty()) {
            const pc::Picos start = std::max(lineFree_, written_);
            const pc::Picos end = start + 10 * pc::bitTimeAt(speed_);
            if (end > now) {
                break;
            }
            log_.left.push_back(Left{queue_.front(), speed_, end});
            queue_.erase(queue_.begin());
            lineFree_ = end;
        }
        if (queue_.empty()) {
            written_ = now;  // the next byte starts when it is written
        }
    }

    pc::Machine& machine_;
    int32_t speed_;
    DeviceLog& log_;
    bool stuck_;
    std::string path_ = "COM2";
    std::vector<uint8_t> queue_;
    pc::Picos lineFree_ = 0;
    pc::Picos written_ = 0;
    pc::Picos waited_ = 0;
};

// The machine's host clock in virtual time: each look writes what the attachments have.
class LookingClock final : public host::ClockWaitables {
  public:
    pc::Picos now() override { return 0; }
    void waitFor(pc::Picos) override {
        for (host::HostWaitable* waitable : waitables()) {
            waitable->hostBeforeWait();
            if ((waitable->hostInterest() & host::interest::kWrite) != 0) {
                waitable->hostReady(host::readiness::kWritable);
            }
        }
    }
};

class ModelSystem final : public host::HostSystem {
  public:
    ModelSystem(DeviceLog& log, bool stuck) : log_(log), stuck_(stuck) {}
    host::HostClock& clockOf(pc::Machine& machine) override {
        machine_ = &machine;
        return host::givenClock<LookingClock>(machine);
    }
    host::Result<std::unique_ptr<host::SerialDevice>> openSerial(const std::string&,
                                                                 int32_t bitRate) override {
        return std::unique_ptr<host::SerialDevice>(
            std::make_unique<ModelDevice>(*machine_, bitRate, log_, stuck_));
    }
    host::Result<host::OwnedFile> createOutputFile(const std::string&) override {
        return host::Failure{"no files here", 1, 0};
    }

  private:
    DeviceLog& log_;
    bool stuck_;
    pc::Machine* machine_ = nullptr;
};

// COM2 of a PC model in virtual time with the model device behind its tty attachment.
struct RateRig {
    explicit RateRig(bool stuck = false)
        : system(log, stuck),
          machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>()),
          board(machine) {
        pc::SerialPort& port = board.com(2);
        tty = std::make_unique<host::TtyPort>(machine, *port.uart, *port.line, "COM2", nullptr,
                                              system, diagnostics);
        pc::Board::wire(port, &tty->lineEnd());
    }

    void loadDivisor(uint8_t divisor) {
        machine.ioWrite(kCom2 + kLineControl, kDlab | k8N1);
        machine.ioWrite(kCom2 + kData, divisor);
        machine.ioWrite(kCom2 + kDivisorHigh, 0);
        machine.ioWrite(kCom2 + kLineControl, k8N1);
    }
    // Writes `byte` once the holding register is free, as a polling program does.
    void send(uint8_t byte) {
        while ((machine.ioRead(kCom2 + kLineStatus) & uart::lsr::kHoldingEmpty) == 0) {
            machine.advanceTo(machine.now() + pc::kPicosPerMicro);
        }
        machine.ioWrite(kCom2 + kData, byte);
    }
    // Lets the UART's last character leave the line.
    void untilSent() {
        while ((machine.ioRead(kCom2 + kLineStatus) & uart::lsr::kTransmitterEmpty) == 0) {
            machine.advanceTo(machine.now() + pc::kPicosPerMicro);
        }
    }
    // Five bytes at 9,600 bit/s that have left the UART but not yet the device, then divisor 6.
    void fiveQueuedThenFaster() {
        loadDivisor(12);
        for (uint8_t byte = 1; byte <= 5; ++byte) {
            send(byte);
        }
        untilSent();
        loadDivisor(6);
    }

    // The bytes that have left the device by now, with their rates.
    std::vector<std::pair<uint8_t, int32_t>> left() {
        if (log.open != nullptr) {
            log.open->queuedOutput();
        }
        std::vector<std::pair<uint8_t, int32_t>> out;
        for (const Left& l : log.left) {
            out.emplace_back(l.byte, l.rate);
        }
        return out;
    }

    DeviceLog log;
    ModelSystem system;
    host::Diagnostics diagnostics{"fwx"};
    pc::Machine machine;
    pc::Board board;
    std::unique_ptr<host::TtyPort> tty;
};

const std::vector<std::pair<uint8_t, int32_t>> kFiveSlowThenOneFast = {
    {1, 9600}, {2, 9600}, {3, 9600}, {4, 9600}, {5, 9600}, {0x55, 19200}};

TEST(RateChange, a_byte_sent_while_the_old_rates_bytes_drain_leaves_intact_at_the_new_speed) {
    RateRig rig;
    rig.fiveQueuedThenFaster();
    EXPECT_TRUE(rig.log.speedsSet.empty()) << "the speed changed under bytes sent at 9600 bit/s";
    rig.send(0x55);
    rig.machine.advanceTo(rig.machine.now() + 20 * pc::kPicosPerMilli);

    EXPECT_EQ(rig.left(), kFiveSlowThenOneFast);
    ASSERT_EQ(rig.log.speedsSet.size(), 1u);
    ASSERT_GE(rig.log.left.size(), 5u);
    const pc::Picos fifthLeft = rig.log.left[4].at;
    // Within the bridge's look after the fifth byte has gone: a millisecond.
    EXPECT_GE(rig.log.speedsSet[0].second, fifthLeft);
    EXPECT_LE(rig.log.speedsSet[0].second, fifthLeft + 2 * pc::kPicosPerMilli);
    EXPECT_EQ(rig.tty->lineEnd().divisor(), 6);
}

TEST(RateChange, the_end_of_the_run_in_the_middle_of_a_change_sends_each_byte_at_its_rate) {
    RateRig rig;
    rig.fiveQueuedThenFaster();
    rig.send(0x55);
    rig.untilSent();
    ASSERT_TRUE(rig.log.speedsSet.empty()) << "the change was over before the run ended";

    rig.tty->runEnded();

    EXPECT_EQ(rig.left(), kFiveSlowThenOneFast);
    EXPECT_EQ(rig.log.speedsSet.size(), 1u);
}

TEST(RateChange,
     a_device_that_does_not_drain_gets_the_new_speed_after_its_bytes_time_and_half_a_second) {
    RateRig rig(/*stuck=*/true);
    rig.fiveQueuedThenFaster();
    const pc::Picos changed = rig.machine.now();
    rig.send(0x55);
    rig.machine.advanceTo(changed + pc::kPicosPerSecond);

    ASSERT_EQ(rig.log.speedsSet.size(), 1u);
    const pc::Picos bound = changed + 5 * 10 * pc::bitTime(12) + 500 * pc::kPicosPerMilli;
    EXPECT_GE(rig.log.speedsSet[0].second, bound - pc::kPicosPerMilli);
    EXPECT_LE(rig.log.speedsSet[0].second, bound + pc::kPicosPerMilli);
    EXPECT_EQ(rig.log.speedsSet[0].first, 19200);

    testing::internal::CaptureStderr();
    rig.tty->runEnded();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fwx: COM2: 6 bytes never left the device; dropped\n");
}

TEST(RateChange, a_divisor_the_device_has_no_speed_for_is_said_once_and_the_speed_stays) {
    RateRig rig;
    rig.loadDivisor(12);
    rig.send(0x01);
    testing::internal::CaptureStderr();
    rig.loadDivisor(7);
    rig.loadDivisor(12);
    rig.loadDivisor(7);
    rig.machine.advanceTo(rig.machine.now() + 20 * pc::kPicosPerMilli);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(said,
              "fwx: COM2: no host speed for divisor 7 (16457 bit/s); it stays at 9600 bit/s\n");
    EXPECT_TRUE(rig.log.speedsSet.empty());
    EXPECT_EQ(rig.tty->lineEnd().divisor(), 12);
}

}  // namespace
