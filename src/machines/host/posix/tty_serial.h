// A host tty as the serial device of the tty attachment: the device, a channel over its
// descriptor, and the terminal's hang-up held off while it is open, so that a hang-up of the
// terminal cannot cut the flashing short and a signal that ends the run puts the port back.
#pragma once

#include <memory>
#include <string>

#include "machines/host/posix/fd_channel.h"
#include "machines/host/posix/tty_device.h"
#include "machines/host/serial_device.h"

namespace host {

class TtySerial final : public SerialDevice {
  public:
    explicit TtySerial(std::unique_ptr<TtyDevice> device);
    ~TtySerial() override;
    TtySerial(const TtySerial&) = delete;
    TtySerial& operator=(const TtySerial&) = delete;

    HostHandle handle() const override { return channel_.handle(); }
    Transfer readSome(uint8_t* buffer, size_t size) override {
        return channel_.readSome(buffer, size);
    }
    Transfer writeSome(const uint8_t* bytes, size_t count) override {
        return channel_.writeSome(bytes, count);
    }
    bool waitWritable(int32_t millis) override { return channel_.waitWritable(millis); }

    const std::string& path() const override { return device_->path(); }
    bool hasSpeed(int32_t bitRate) const override;
    Status setSpeed(int32_t bitRate) override;
    int32_t speed() const override { return device_->speed(); }
    Status setModemLines(bool dtr, bool rts) override;
    bool modemInputs(ModemInputs& in) const override;
    size_t queuedOutput() const override { return device_->queuedOutput(); }
    size_t waitForOutput(int32_t millis) override { return device_->waitForOutput(millis); }
    size_t finishOutput() override { return device_->finishOutput(); }

  private:
    std::unique_ptr<TtyDevice> device_;
    FdChannel channel_;
};

}  // namespace host
