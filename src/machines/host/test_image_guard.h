// The guard that keeps the build's test image from a real modem: an fwx whose payload is the
// generated test image (no modem firmware: flashed, it would leave a modem without working
// code) runs a download only on the built-in simulated modem, unless FWX_ALLOW_TEST_IMAGE=1
// says that the device behind a port is a test modem (a pty that fwx-modem serves, a modem of
// one's own for tests). The devices that count are every one a setting wires and the chosen
// port's own, set or by default; a run that ends before a download touches none.
#pragma once

#include <cstdint>
#include <string>

#include "machines/host/environment.h"

namespace host {

// The variable that allows the test image on a device, and the value that does.
inline constexpr const char* kAllowTestImageVariable = "FWX_ALLOW_TEST_IMAGE";

// The one line with which fwx refuses to run the test image with a device wired (the chosen
// port's named first), or empty when the run may go on: the payload is no test image, no
// device is wired, or `plan` allows it. `program` is the executable's name.
std::string testImageRefusal(const PortPlan& plan, uint16_t chosenBase, bool testImage,
                             const std::string& program);

}  // namespace host
