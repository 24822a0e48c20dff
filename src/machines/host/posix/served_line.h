// The side of a line that a process playing the far end (the standalone modem) serves: the
// master side of a pty it made, or a real tty wired to the port the program drives.
#pragma once

#include "machines/host/line_bridge.h"
#include "machines/host/posix/fd_channel.h"
#include "machines/host/posix/tty_device.h"
#include "machines/pc/line.h"
#include "machines/pc/machine.h"

namespace host {

// The pty's master side: the line settings are the slave's, as the other process set them.
// A pty carries bytes, not a waveform: what the modem sends goes through as sent, and the UART
// at the other side judges whether it listens at that rate. Sampled here at the pty's speed,
// an answer would be garbled whenever the other process had not yet set the rate its UART
// already listens at (a host slow to run it), which no wire does.
class PtyHostSide : public LineBridge {
  public:
    PtyHostSide(pc::Machine& machine, pc::SerialLine& line, int masterFd);
    ~PtyHostSide() override;
    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override { return sent; }
    pc::LineSetting hostSetting() const override;

  private:
    int fd_;
    FdChannel channel_;
};

// A real tty: it runs at whatever rate the modem runs at.
class TtyHostSide : public LineBridge {
  public:
    TtyHostSide(pc::Machine& machine, pc::SerialLine& line, TtyDevice& device);
    ~TtyHostSide() override;
    pc::LineSetting hostSetting() const override;

  private:
    TtyDevice& device_;
    FdChannel channel_;
};

// Whether the other process's bytes have all been taken in by `side`: nothing waits to be
// read or to be put on the line.
bool hostSideQuiet(const LineBridge& side);

}  // namespace host
