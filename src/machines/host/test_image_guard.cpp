#include "machines/host/test_image_guard.h"

#include "machines/host/port_settings.h"
#include "machines/host/shown_text.h"

namespace host {

std::string testImageRefusal(const PortPlan& plan, uint16_t chosenBase, bool testImage,
                             const std::string& program) {
    if (!testImage || plan.allowTestImage) {
        return "";
    }
    const PortAssignment* wired = nullptr;
    for (const PortAssignment& port : plan.ports) {
        const bool counts = !port.simulated && !port.device.empty() &&
                            (port.explicitlySet || port.base == chosenBase);
        if (counts && (wired == nullptr || port.base == chosenBase)) {
            wired = &port;
        }
    }
    if (wired == nullptr) {
        return "";
    }
    const std::string who = wired->explicitlySet ? wired->source : "default";
    return portName(wired->base) + " is " + shown(wired->device) + " (" + who + "), and this " +
           program +
           " carries a test image, not modem firmware: carry your firmware with fwx-pack, or "
           "build with FWX_LOADER_HEX and FWX_MODEM_CODE_HEX (" +
           kAllowTestImageVariable + "=1 allows a test modem)";
}

}  // namespace host
