// A Windows COM port as the serial device of the tty attachment.
//
// Principles of operation:
// - Opened as \\.\COMn with share mode 0, so that no other program has it while fwx does; a
//   port that another program holds is said as in use, as a locked tty is on Linux.
// - Raw 8N1 through the DCB, with no flow control in the driver (no XON/XOFF of its own, no
//   CTS/DSR output flow, no RTS or DTR handshake): the program does XON/XOFF itself. DTR and
//   RTS are asserted and kept as the UART's MCR sets them. The DCB found is put back at close.
// - Overlapped reads and writes, each with an event of its own that the real-time wait waits
//   on: the read event is signalled while bytes are there to be taken, the write event while
//   there is room for the next write. One read is under way into the port's own buffer
//   whenever that buffer is empty, and completes as soon as a byte is there; one write at a
//   time carries what the line end hands over. A read or write that fails means the far end is gone
//   (a USB adapter pulled out), said once by the line end as a hang-up.
// - Before close what was written is drained, for at most the time its bytes take and half a
//   second more; what is still queued then is purged.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machines/host/serial_device.h"
#include "machines/host/windows/com_calls.h"
#include "machines/host/windows/unique_handle.h"

namespace host {

// The path CreateFile opens for a COM port as the user names it: "COM7" and "com7" become
// "\\.\COM7"; "\\.\COM12" and any other path stay as they are.
std::string comDevicePath(const std::string& name);

// Why the COM port `name` cannot be had, found by opening it alone through `calls` and
// closing it at once, as the end of "COM2 is X (source), which ...": "does not exist", "is in
// use by another program", "is not a serial port"; empty when it can be had. Windows tells
// nothing of a port before it is opened.
std::string comPortProblem(const std::string& name, ComCalls& calls);

class ComPort final : public SerialDevice {
  public:
    // Opens `name` for the run at `bitRate`, every call on it through `calls`. The failure
    // names the port and why (in use by another program, no such port, not a serial port).
    static Result<std::unique_ptr<SerialDevice>> open(const std::string& name, int32_t bitRate,
                                                      ComCalls& calls = comCalls());
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    HostHandle handle() const override;
    HostHandle writeHandle() const override;
    Transfer readSome(uint8_t* buffer, size_t size) override;
    Transfer writeSome(const uint8_t* bytes, size_t count) override;
    bool waitWritable(int32_t millis) override;

    const std::string& path() const override { return name_; }
    bool hasSpeed(int32_t bitRate) const override { return bitRate > 0; }
    Status setSpeed(int32_t bitRate) override;
    int32_t speed() const override { return speed_; }
    Status setModemLines(bool dtr, bool rts) override;
    bool modemInputs(ModemInputs& in) const override;
    size_t queuedOutput() const override;
    size_t waitForOutput(int32_t millis) override;
    size_t finishOutput() override;

  private:
    ComPort(std::string name, ComCalls& calls);
    // Starts the next read into readBuffer_; false when the port failed.
    bool startRead();
    // Takes a finished read's bytes into readBuffer_; false when the port failed.
    bool collectRead();
    // Takes a finished write off the books; false when the port failed.
    bool collectWrite();
    Transfer failed();

    ComCalls& calls_;
    UniqueHandle port_;
    UniqueHandle readEvent_;
    UniqueHandle writeEvent_;
    std::string name_;
    int32_t speed_ = 0;
    DCB saved_{};
    bool savedValid_ = false;
    COMMTIMEOUTS savedTimeouts_{};
    bool dtr_ = true;
    bool rts_ = true;

    OVERLAPPED readOp_{};
    bool reading_ = false;
    std::array<uint8_t, 4096> readBuffer_{};
    size_t readStart_ = 0;
    size_t readEnd_ = 0;

    OVERLAPPED writeOp_{};
    bool writing_ = false;
    std::array<uint8_t, 4096> writeBuffer_{};
    size_t writeCount_ = 0;
    bool dead_ = false;
};

}  // namespace host
