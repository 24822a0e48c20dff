#include "station/slots.h"

#include <algorithm>

#include "common/setting_lines.h"
#include "common/shown_text.h"
#include "station/exit_codes.h"

namespace station {
namespace {

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// fwx takes a device alone as the device of the port the switches choose, and one with '='
// as a port's setting.
constexpr const char* kNoEquals = "a device whose name holds '=' cannot be given to fwx";

Failure bad(std::string message) {
    return Failure{std::move(message), kExitBadSetting, 0};
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The last part of a device's path: "ttyUSB0" of "/dev/ttyUSB0", "COM3" of "\\.\COM3".
std::string lastPart(const std::string& device) {
    const size_t cut = device.find_last_of("/\\");
    return cut == std::string::npos ? device : device.substr(cut + 1);
}

}  // namespace

bool isSlotName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxSlotName &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

Result<Slot> slotFromArgument(const std::string& word) {
    const size_t equals = word.find('=');
    // A word whose part before '=' could be a name names the slot; a path with '=' in it
    // after a slash is a device.
    if (equals != std::string::npos && word.find_first_of("/\\") > equals) {
        const std::string name = word.substr(0, equals);
        const std::string device = word.substr(equals + 1);
        if (!isSlotName(name)) {
            return bad("slot " + fwx::shown(name) + ": a name is 1 to " +
                       std::to_string(kMaxSlotName) + " letters, digits, '.', '_' or '-'");
        }
        if (device.empty()) {
            return bad("slot " + name + ": no device after '='");
        }
        if (device.find('=') != std::string::npos) {
            return bad("slot " + name + ": " + fwx::shown(device) + ": " + kNoEquals);
        }
        return Slot{name, device, "the command line"};
    }
    if (word.empty()) {
        return bad("an empty slot");
    }
    if (equals != std::string::npos) {
        return bad("slot " + fwx::shown(word) + ": " + kNoEquals);
    }
    const std::string name = lastPart(word);
    if (name.empty()) {
        return bad("slot " + fwx::shown(word) + ": a device, not a folder");
    }
    return Slot{name, word, "the command line"};
}

Result<std::vector<Slot>> slotsFromText(const std::string& path, const std::string& text) {
    Result<std::vector<fwx::SettingLine>> lines = fwx::settingLines(path, text);
    if (!lines) {
        return bad(lines.failure().message);
    }
    std::vector<Slot> slots;
    for (const fwx::SettingLine& line : *lines) {
        const std::string where = path + ":" + std::to_string(line.number);
        const std::string setting = trimmed(line.text);
        const size_t equals = setting.find('=');
        const std::string left = trimmed(setting.substr(0, equals));
        const size_t blank = left.find_first_of(" \t");
        const std::string keyword = left.substr(0, blank);
        const std::string name = blank == std::string::npos ? "" : trimmed(left.substr(blank));
        if (equals == std::string::npos || keyword != "slot" || name.empty()) {
            return bad(where + ": expected slot NAME = DEVICE");
        }
        if (!isSlotName(name)) {
            return bad(where + ": slot " + fwx::shown(name) + ": a name is 1 to " +
                       std::to_string(kMaxSlotName) + " letters, digits, '.', '_' or '-'");
        }
        const std::string device = trimmed(setting.substr(equals + 1));
        if (device.empty()) {
            return bad(where + ": slot " + name + ": no device after '='");
        }
        if (device.find('=') != std::string::npos) {
            return bad(where + ": slot " + name + ": " + kNoEquals);
        }
        slots.push_back(Slot{name, device, where});
    }
    return slots;
}

Status checkDistinct(const std::vector<Slot>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            // A name taken from a device's last part may hold any byte the path does.
            if (slots[i].name == slots[j].name) {
                return bad("slot " + fwx::shown(slots[i].name) + " is named twice (" +
                           slots[j].source + " and " + slots[i].source + ")");
            }
            if (slots[i].device == slots[j].device) {
                return bad("slots " + fwx::shown(slots[j].name) + " and " +
                           fwx::shown(slots[i].name) + " are both " + fwx::shown(slots[i].device));
            }
        }
    }
    return {};
}

std::string fileNamePart(const std::string& name) {
    std::string part = name;
    for (char& c : part) {
        if (!isNameCharacter(c)) {
            c = '_';
        }
    }
    return part;
}

}  // namespace station
