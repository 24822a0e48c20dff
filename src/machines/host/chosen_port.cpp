/*
 * Weighs the UART base a run uses against the wired ports, and gives the result back as text
 * without printing or stopping anything itself. The --port options are looked at first, for ones
 * that wire some other base, then the winning setting of the base, whose device is judged through
 * the functions in DeviceFacts. Notices add up, while a refusal may end in a command that
 * commandLine has quoted for a shell.
 */
#include "machines/host/chosen_port.h"

#include "machines/host/shown_text.h"

namespace host {

namespace {

// checkChosenPort compares the text from facts.problem with these whole strings, so a wording that
// differs on either side loses the USB hint.
constexpr const char* kNoUart = "has no UART behind it";
constexpr const char* kMissing = "does not exist";

// The switch that chooses the UART at `base`.
std::string switchFor(uint16_t base) {
    // 0 means the base is no COM port, which is then named by its address.
    if (const uint8_t com = comOfBase(base); com != 0) {
        return "/c=" + std::to_string(com);
    }
    return "/a=" + portName(base);
}

// The one USB serial device of the machine, by its stable name where it has one; empty when
// there is none or more than one.
std::string onlyUsbDevice(const DeviceFacts& facts) {
    if (!facts.devices) {
        return {};
    }
    std::string found;
    int count = 0;
    for (const FoundSerialDevice& device : facts.devices()) {
        if (device.kind.rfind("USB", 0) == 0 || !device.usbId.empty()) {
            ++count;
            found = device.byId.empty() ? device.path : device.byId.front();
        }
    }
    // After two matches `found` holds just the later one, so the count decides whether it may be
    // used.
    return count == 1 ? found : std::string();
}

}  // namespace

std::string commandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        // An empty word counts as not plain and comes out as '', since it would otherwise vanish
        // from the command.
        bool plain = !word.empty();
        for (const char c : word) {
            const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') ||
                              std::string("/.,:=@%+_-").find(c) != std::string::npos;
            plain = plain && safe;
        }
        std::string quoted = word;
        if (!plain) {
            quoted = "'";
            for (const char c : word) {
                // A single quote cannot stand inside single quotes: the quoting is closed, the
                // quote escaped and the quoting opened again, so it's becomes 'it'\''s'.
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            }
            quoted += "'";
        }
        line += (line.empty() ? "" : " ") + quoted;
    }
    return line;
}

PortCheck checkChosenPort(const std::vector<PortSetting>& settings,
                          const std::vector<PortSetting>& options, uint16_t base,
                          const std::string& program, const std::vector<std::string>& args,
                          const DeviceFacts& facts) {
    PortCheck check;
    bool chosenByOption = false;
    for (const PortSetting& option : options) {
        chosenByOption = chosenByOption || option.base == base;
    }
    if (!chosenByOption) {
        for (const PortSetting& option : options) {
            check.notices.push_back(portName(option.base) + " is wired, the program uses " +
                                    portName(base) + ": add " + switchFor(option.base));
        }
    }
    for (const PortSetting& port : settings) {
        // The simulator has no device behind it that could be missing or held.
        if (port.base != base || namesSimulator(port.value)) {
            continue;
        }
        const std::string start = portName(base) + " is ";
        // Who wired it, as the user said it: "--port COM2" for an option that names the port.
        const std::string who =
            port.source == "--port" && !port.chosenPort ? "--port " + portName(base) : port.source;
        if (port.value.empty()) {
            check.notices.push_back(start + "empty (" + who + "), so nothing is wired to it");
            continue;
        }
        const std::string problem = facts.problem ? facts.problem(port.value) : std::string();
        if (problem.empty()) {
            continue;
        }
        std::string line = start + shown(port.value) + " (" + who + "), which " + problem;
        // The hint is for a default device alone; a device the user named is refused without
        // proposing another.
        if (port.source == "default" && (problem == kNoUart || problem == kMissing)) {
            if (const std::string usb = onlyUsbDevice(facts); !usb.empty()) {
                std::vector<std::string> command = {program, "--port", usb};
                command.insert(command.end(), args.begin(), args.end());
                line += "; for the USB serial device here: " + commandLine(command);
            }
        }
        check.refusal = line;
    }
    return check;
}

}  // namespace host
