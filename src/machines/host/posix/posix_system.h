// The POSIX host: the monotonic clock with ppoll() as the wait, and ttys as serial devices.
#pragma once

#include "machines/host/host_system.h"
#include "machines/host/posix/system_calls.h"

namespace host {

class PosixSystem final : public HostSystem {
  public:
    // Serial devices are driven through `calls`.
    explicit PosixSystem(SystemCalls& calls = systemCalls()) : calls_(calls) {}

    HostClock& clockOf(pc::Machine& machine) override;
    Result<std::unique_ptr<SerialDevice>> openSerial(const std::string& path,
                                                     int32_t bitRate) override;
    Result<OwnedFile> createOutputFile(const std::string& path) override;

  private:
    SystemCalls& calls_;
};

}  // namespace host
