// A byte channel over a non-blocking file descriptor that someone else owns (a tty device, the
// master side of a pty).
#pragma once

#include "machines/host/byte_channel.h"
#include "machines/host/posix/system_calls.h"

namespace host {

class FdChannel final : public ByteChannel {
  public:
    explicit FdChannel(int fd, SystemCalls& calls = systemCalls()) : fd_(fd), calls_(calls) {}

    HostHandle handle() const override { return fd_; }
    Transfer readSome(uint8_t* buffer, size_t size) override;
    Transfer writeSome(const uint8_t* bytes, size_t count) override;
    bool waitWritable(int32_t millis) override;
    size_t waitingToRead() const override;

  private:
    int fd_;
    SystemCalls& calls_;
};

}  // namespace host
