// The Windows host's side of the HostSystem interface: COM ports, the performance-counter
// clock and its wait, output files.
#pragma once

#include "machines/host/host_system.h"

namespace host {

class WindowsSystem final : public HostSystem {
  public:
    HostClock& clockOf(pc::Machine& machine) override;
    Result<std::unique_ptr<SerialDevice>> openSerial(const std::string& path,
                                                     int32_t bitRate) override;
    Result<OwnedFile> createOutputFile(const std::string& path) override;
};

}  // namespace host
