// The serial port a person chose on the page, as the tty attachment drives it.
//
// Principles of operation:
// - The page holds the port (the Web Serial API gives it to the page's own thread, after a
//   gesture of the person); the machine runs in a worker and reaches it through the page's
//   host script: bytes cross in two rings of memory both sides share, the rest (open, speed,
//   lines, close) as calls the worker waits on.
// - The port is opened 8N1 without flow control in the browser: XON and XOFF are data to the
//   program, which obeys them itself.
// - The browser sets a port's speed only when it opens it, so a speed change closes the port
//   and opens it again at the new rate, then sets DTR and RTS as they were. The tty
//   attachment asks for it only once what was sent at the old rate has left (queuedOutput
//   counts what the browser has not taken and the line time of what it took), and the modem
//   is not sending then: a byte the modem sent while the port was closed would be lost.
// - The browser cannot tell when bytes have left the adapter; queuedOutput counts a byte as on
//   its way until its time on the line at the port's rate has passed after the browser took it.
// - The port is closed however the run ends: at the end of the run after what was sent has
//   left, when the device goes, and by the page when the worker stops or the page goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/failure.h"
#include "machines/host/serial_device.h"

namespace host {

class WebSerialPort final : public SerialDevice {
  public:
    // Opens the page's port at `bitRate`. The failure is one line naming why (no port chosen,
    // the browser refused it, it is in use).
    static Result<std::unique_ptr<SerialDevice>> open(const std::string& path, int32_t bitRate);

    ~WebSerialPort() override;
    WebSerialPort(const WebSerialPort&) = delete;
    WebSerialPort& operator=(const WebSerialPort&) = delete;

    HostHandle handle() const override;
    Transfer readSome(uint8_t* buffer, size_t size) override;
    Transfer writeSome(const uint8_t* bytes, size_t count) override;
    bool waitWritable(int32_t millis) override;
    size_t waitingToRead() const override;

    const std::string& path() const override { return path_; }
    bool hasSpeed(int32_t bitRate) const override;
    Status setSpeed(int32_t bitRate) override;
    int32_t speed() const override { return speed_; }
    Status setModemLines(bool dtr, bool rts) override;
    bool modemInputs(ModemInputs& in) const override;
    size_t queuedOutput() const override;
    size_t waitForOutput(int32_t millis) override;
    size_t finishOutput() override;

  private:
    WebSerialPort(std::string path, int32_t bitRate) : path_(std::move(path)), speed_(bitRate) {}

    std::string path_;
    int32_t speed_;
    bool open_ = true;
};

// The page's last reason for refusing the port.
std::string pageSerialError();

}  // namespace host
