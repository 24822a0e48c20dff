/*
 * Builds the listing in two passes over the wired ports. The first goes device by device,
 * resolving the ports' values to find those wired to each, and marks in `listed` the ports it
 * placed. The second prints those left unmarked, so it must come after the first. Paths, links,
 * USB details and port values go through shown() before they are printed.
 */
#include "machines/host/port_listing.h"

#include <cstdio>

#include "machines/host/shown_text.h"

namespace host {
namespace {

// For text of blanks alone find_last_not_of gives npos, which wraps to 0 when 1 is added, so the
// result is empty.
std::string trimmedRight(const std::string& text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

std::string portListing(const std::vector<FoundSerialDevice>& devices,
                        const std::vector<PortSetting>& ports,
                        const std::function<std::string(const std::string&)>& resolve) {
    std::vector<bool> listed(ports.size(), false);
    // Besides making the text, ticks off the ports in `listed`. Simulated and empty values are
    // passed over before `resolve` is called, as they name no device. Two ports on one device are
    // joined, as in "COM1 (--port), COM2 (FWX_COM2)".
    auto wiredTo = [&](const std::string& path) {
        std::string text;
        for (size_t i = 0; i < ports.size(); ++i) {
            const PortSetting& port = ports[i];
            if (namesSimulator(port.value) || port.value.empty() || resolve(port.value) != path) {
                continue;
            }
            listed[i] = true;
            text += (text.empty() ? "" : ", ") + portName(port.base) + " (" + port.source + ")";
        }
        return text.empty() ? std::string("-") : text;
    };
    std::string out;
    char line[512];
    if (devices.empty()) {
        out += "No serial devices found.\n";
    } else {
        std::snprintf(line, sizeof line, "%-14s %-11s %-26s %s", "DEVICE", "KIND", "ACCESS",
                      ports.empty() ? "" : "WIRED TO");
        out += trimmedRight(line) + "\n";
    }
    for (const FoundSerialDevice& device : devices) {
        std::snprintf(line, sizeof line, "%-14s %-11s %-26s %s", shown(device.path).c_str(),
                      device.kind.c_str(), device.access.c_str(),
                      ports.empty() ? "" : wiredTo(device.path).c_str());
        out += trimmedRight(line) + "\n";
        if (!device.usbId.empty() || !device.driver.empty()) {
            std::string about = "  ";
            if (!device.usbId.empty()) {
                about += "USB " + shown(device.usbId);
            }
            if (!device.serialNumber.empty()) {
                about += ", serial number " + shown(device.serialNumber);
            }
            if (!device.driver.empty()) {
                // Anything beyond the two leading blanks calls for a comma first: "  USB
                // 0403:6001, driver ftdi_sio", but "  driver ftdi_sio" alone.
                about +=
                    std::string(about.size() > 2 ? ", " : "") + "driver " + shown(device.driver);
            }
            out += about + "\n";
        }
        for (const std::string& link : device.byId) {
            out += "  " + shown(link) + " -> " + shown(device.path) + "\n";
        }
    }
    // Simulated ports end up here too, since wiredTo never marks them.
    bool heading = false;
    for (size_t i = 0; i < ports.size(); ++i) {
        const PortSetting& port = ports[i];
        // A default that names no device here is no statement of the user's.
        if (listed[i] || port.value.empty() || port.source == "default") {
            continue;
        }
        if (!heading) {
            out += "\nPorts wired to something else:\n";
            heading = true;
        }
        out += "  " + portName(port.base) + " " + shown(port.value) + " (" + port.source + ")\n";
    }
    return out;
}

}  // namespace host
