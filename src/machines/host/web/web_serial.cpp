/*
 * Carries serial traffic between the machine and the page's port through the fwx_serial calls,
 * turning their integer results into Transfer, Status and counts. An object exists only after the
 * page has opened the port, and open_ records that the port still has to be released. Waits sleep
 * on the page's wake-up and look at the state again after each one.
 */
#include "machines/host/web/web_serial.h"

#include <cerrno>

#include "machines/host/web/page_imports.h"

namespace host {

namespace {

// What the browser takes as a baud rate: the page's port accepts any rate the adapter does;
// the program's rates are all in this range.
constexpr int32_t kLowestRate = 50;
constexpr int32_t kHighestRate = 4'000'000;

// A negative count is the page's failure sign. Zero is a good transfer that moved nothing.
Transfer transferOf(int32_t count) {
    if (count < 0) {
        return Transfer{0, true, EIO};
    }
    return Transfer{static_cast<size_t>(count), false, 0};
}

// Sizes cross to the page as int32_t, so a request above 1,048,576 bytes is cut to that; the
// returned count tells the caller how far it got.
int32_t clampedSize(size_t size) {
    constexpr size_t kMost = 1 << 20;
    return static_cast<int32_t>(size < kMost ? size : kMost);
}

}  // namespace

std::string pageSerialError() {
    char reason[256] = {};
    fwx_serial_error(reason, static_cast<int32_t>(sizeof reason));
    return reason;
}

Result<std::unique_ptr<SerialDevice>> WebSerialPort::open(const std::string& path,
                                                          int32_t bitRate) {
    if (fwx_serial_open(bitRate) != 0) {
        return Failure{path + ": " + pageSerialError(), kExitBadHostSetting, EIO};
    }
    return std::unique_ptr<SerialDevice>(new WebSerialPort(path, bitRate));
}

WebSerialPort::~WebSerialPort() {
    // finishOutput clears open_, so a port already finished is not released a second time.
    if (open_) {
        fwx_serial_release();
    }
}

HostHandle WebSerialPort::handle() const {
    return web::kSerialHandle;
}

Transfer WebSerialPort::readSome(uint8_t* buffer, size_t size) {
    return transferOf(fwx_serial_read(buffer, clampedSize(size)));
}

Transfer WebSerialPort::writeSome(const uint8_t* bytes, size_t count) {
    return transferOf(fwx_serial_write(bytes, clampedSize(count)));
}

bool WebSerialPort::waitWritable(int32_t millis) {
    const double deadline = fwx_host_now_ms() + millis;
    for (;;) {
        const int32_t ready = fwx_host_readiness(web::kSerialHandle);
        if ((ready & (readiness::kHungUp | readiness::kFailed)) != 0) {
            return false;
        }
        if ((ready & readiness::kWritable) != 0) {
            return true;
        }
        // The wait can end early for another channel, so each turn passes on only the time still
        // left, in microseconds.
        const double left = deadline - fwx_host_now_ms();
        if (left <= 0) {
            return false;
        }
        fwx_host_wait(left * 1000.0);
    }
}

size_t WebSerialPort::waitingToRead() const {
    const int32_t waiting = fwx_serial_waiting();
    return waiting > 0 ? static_cast<size_t>(waiting) : 0;
}

bool WebSerialPort::hasSpeed(int32_t bitRate) const {
    return bitRate >= kLowestRate && bitRate <= kHighestRate;
}

Status WebSerialPort::setSpeed(int32_t bitRate) {
    if (fwx_serial_set_speed(bitRate) != 0) {
        return Failure{path_ + ": " + pageSerialError(), kExitBadHostSetting, EIO};
    }
    // Stored only after the page accepts the rate, because finishOutput works out its time limit
    // from it.
    speed_ = bitRate;
    return {};
}

Status WebSerialPort::setModemLines(bool dtr, bool rts) {
    if (fwx_serial_set_lines(dtr ? 1 : 0, rts ? 1 : 0) != 0) {
        return Failure{pageSerialError(), kExitBadHostSetting, EIO};
    }
    return {};
}

bool WebSerialPort::modemInputs(ModemInputs& in) const {
    const int32_t lines = fwx_serial_inputs();
    // A negative answer leaves the caller's structure untouched.
    if (lines < 0) {
        return false;
    }
    in.cts = (lines & 1) != 0;
    in.dsr = (lines & 2) != 0;
    in.ri = (lines & 4) != 0;
    in.dcd = (lines & 8) != 0;
    return true;
}

size_t WebSerialPort::queuedOutput() const {
    const int32_t queued = fwx_serial_queued();
    return queued > 0 ? static_cast<size_t>(queued) : 0;
}

size_t WebSerialPort::waitForOutput(int32_t millis) {
    const double until = fwx_host_now_ms() + millis;
    size_t queued = queuedOutput();
    while (queued > 0 && fwx_host_now_ms() < until) {
        fwx_host_wait(1000);  // a millisecond, or less when the page rings
        queued = queuedOutput();
    }
    return queued;
}

size_t WebSerialPort::finishOutput() {
    // The bytes' time on the line and half a second more, as the other hosts allow.
    constexpr int64_t kBitsPerCharacter = 10;
    constexpr int64_t kSlackMs = 500;
    const auto queued = static_cast<int64_t>(queuedOutput());
    // With 960 bytes queued at 9600 bit/s this gives 960 * 10 * 1000 / 9600 = 1000 ms, so the page
    // gets 1500 ms with the slack. A speed of zero skips the division.
    const int64_t lineMs = speed_ > 0 ? queued * kBitsPerCharacter * 1000 / speed_ : 0;
    const int32_t dropped = fwx_serial_finish(static_cast<int32_t>(lineMs + kSlackMs));
    open_ = false;
    return dropped > 0 ? static_cast<size_t>(dropped) : 0;
}

}  // namespace host
