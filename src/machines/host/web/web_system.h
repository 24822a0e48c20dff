// The browser host's side of the HostSystem interface: the page's serial port, the worker's
// clock and its wait, output files in the module's own file system (the page offers them for
// download when the run ends).
#pragma once

#include "machines/host/environment.h"
#include "machines/host/host_naming.h"
#include "machines/host/host_system.h"

namespace host {

class WebSystem final : public HostSystem {
  public:
    HostClock& clockOf(pc::Machine& machine) override;
    Result<std::unique_ptr<SerialDevice>> openSerial(const std::string& path,
                                                     int32_t bitRate) override;
    Result<OwnedFile> createOutputFile(const std::string& path) override;
};

// How the browser host names its ports in the help text and for an unset COM port: as the
// POSIX host does (the page's one port is what a variable names).
const HostNaming& webNaming();

// The variables the page (or node) set for the run, as the wiring reads them.
Variables webEnvironment();

}  // namespace host
