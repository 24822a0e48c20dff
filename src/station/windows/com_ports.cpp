#include "station/windows/com_ports.h"

#include <windows.h>
// SetupAPI and the configuration manager after windows.h, which they build on.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cctype>

namespace station {
namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The COM port name a device's registry key gives, or empty.
std::string portNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return "";
    }
    char name[64] = {};
    DWORD type = 0;
    DWORD size = sizeof name - 1;
    const bool read = RegQueryValueExA(key, "PortName", nullptr, &type,
                                       reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(key);
    return read ? upper(name) : "";
}

// "A50285BI" of "USB\VID_0403&PID_6001\A50285BI"; empty for an instance the system made up
// (it has '&' in it) or an ID that is no USB device's.
std::string serialOfId(const std::string& id) {
    const std::string text = upper(id);
    const size_t last = id.rfind('\\');
    if (text.rfind("USB\\VID_", 0) != 0 || last == std::string::npos) {
        return "";
    }
    const std::string serial = id.substr(last + 1);
    return serial.find('&') == std::string::npos ? serial : "";
}

}  // namespace

std::string comPortName(const std::string& device) {
    std::string name = upper(device);
    if (name.rfind("\\\\.\\", 0) == 0) {
        name = name.substr(4);
    }
    if (name.size() < 4 || name.size() > 6 || name.rfind("COM", 0) != 0 || name[3] == '0') {
        return "";
    }
    for (size_t i = 3; i < name.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) {
            return "";
        }
    }
    return name;
}

bool comPortPresent(const std::string& name) {
    char target[512];
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) {
        return true;
    }
    // wine names only the ports it found as it started; one mapped later answers a look at its
    // attributes as a device that is there (the parameter is wrong for a port), where a port
    // that is not there is no device of that type.
    const std::string path = "\\\\.\\" + name;
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_INVALID_PARAMETER;
}

std::string comPortUsbSerial(const std::string& name) {
    GUID ports{};
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameA("Ports", &ports, 1, &count) || count == 0) {
        return "";
    }
    HDEVINFO set = SetupDiGetClassDevsA(&ports, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return "";
    }
    std::string serial;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; serial.empty() && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        if (portNameOf(set, device) != name) {
            continue;
        }
        // Up the device tree from the port (a USB driver's own bus may stand between) to the
        // USB device.
        DEVINST at = device.DevInst;
        for (int hops = 0; hops < 4 && serial.empty(); ++hops) {
            char id[MAX_DEVICE_ID_LEN + 1] = {};
            if (CM_Get_Device_IDA(at, id, sizeof id, 0) != CR_SUCCESS) {
                break;
            }
            serial = serialOfId(id);
            DEVINST parent = 0;
            if (CM_Get_Parent(&parent, at, 0) != CR_SUCCESS) {
                break;
            }
            at = parent;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return serial;
}

}  // namespace station
