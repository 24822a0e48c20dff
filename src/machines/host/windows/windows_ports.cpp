/*
 * Supplies what Windows knows about serial ports in three separate pieces: the process
 * environment, the station files and the device registry. windowsStationFiles picks the paths
 * worth reading, and readWindowsStationFile turns one of them into port settings through
 * parseStationText. findComPorts walks the present devices of the Ports class and gives each COM
 * port a path in capitals; comPortName brings a setting's spelling to that same form, so the two
 * can be compared. No state is kept between calls apart from the constant naming table.
 */
#include "machines/host/windows/windows_ports.h"

#include <windows.h>
// SetupAPI after windows.h, which it builds on.
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "machines/host/station_text.h"
#include "machines/host/windows/unique_handle.h"

extern char** _environ;

namespace host {
namespace {

constexpr const char* kFileName = "\\fwx\\ports.conf";

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 0x7F can be.
std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// An unset variable and an empty one look the same to the caller.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A registry string of the device, or empty.
std::string deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    char buffer[1024] = {};
    DWORD type = 0;
    // Two bytes of the zeroed buffer are held back, so the text stays terminated even if the
    // registry value was stored without its ending zeros.
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                           nullptr)) {
        return "";
    }
    return buffer;  // a multi-string's first string
}

// "USB\VID_0403&PID_6001&REV_0600" as "0403:6001"; empty for anything else.
std::string usbIdOf(const std::string& hardwareId) {
    const std::string id = upper(hardwareId);
    const size_t vid = id.find("VID_");
    const size_t pid = id.find("PID_");
    // Four digits must follow "PID_". In "USB\VID_0403&PID_6001" pid is 13, so at least 21
    // characters are needed, and this string has exactly 21.
    if (vid == std::string::npos || pid == std::string::npos || id.size() < pid + 8) {
        return "";
    }
    std::string text = id.substr(vid + 4, 4) + ":" + id.substr(pid + 4, 4);
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Skips three characters unchecked, so the name must begin with "COM", as findComPorts ensures
// before it sorts. Comparing numbers puts COM10 after COM9, where comparing text would put it
// before COM2.
unsigned comNumber(const std::string& name) {
    return static_cast<unsigned>(std::strtoul(name.c_str() + 3, nullptr, 10));
}

}  // namespace

namespace {

std::string windowsComDevice(uint8_t com) {
    return "COM" + std::to_string(com);
}

}  // namespace

const HostNaming& windowsNaming() {
    static const HostNaming naming{windowsComDevice, "COMn",
                                   "%PROGRAMDATA%\\fwx\\ports.conf and %APPDATA%\\fwx\\ports.conf"};
    return naming;
}

std::string hostUsage() {
    return hostUsage(windowsNaming());
}

Variables windowsEnvironment() {
    Variables variables;
    for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // Windows keeps the current folder of each drive as "=C:=C:\...": no variable of ours.
        if (equals == nullptr || equals == *entry) {
            continue;
        }
        const std::string given(*entry, static_cast<size_t>(equals - *entry));
        // Only names starting with FWX_ in any case are capitalised; "Path" stays "Path". The
        // spelling as given is kept beside the name.
        const std::string name = upper(given).rfind("FWX_", 0) == 0 ? upper(given) : given;
        variables.push_back(Variable{name, equals + 1, given});
    }
    std::sort(variables.begin(), variables.end(),
              [](const Variable& a, const Variable& b) { return a.name < b.name; });
    return variables;
}

std::vector<std::string> windowsStationFiles() {
    std::vector<std::string> paths;
    for (const char* folder : {"PROGRAMDATA", "APPDATA"}) {
        const std::string dir = variable(folder);
        if (dir.empty()) {
            continue;
        }
        const std::string path = dir + kFileName;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // The error is 0 when the file exists. Any failure other than "not found", such as denied
        // access, still lists the path, so that reading it can report the problem instead of the
        // file being silently passed over.
        const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            paths.push_back(path);
        }
    }
    return paths;
}

Status readWindowsStationFile(const std::string& path, std::vector<PortSetting>& settings) {
    const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // The file can disappear between being listed and being opened; that leaves the settings
        // as they were.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {};
        }
        return badSetting(path + ": " +
                          (error == ERROR_ACCESS_DENIED ? "Permission denied" : "cannot be read"));
    }
    // A pipe or character device could block the read loop or never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        return badSetting(path + ": not a regular file");
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
        // Checked after each block, so the text held never exceeds the limit by more than one
        // 4096-byte buffer.
        if (text.size() > kMaxStationFileBytes) {
            return badSetting(path + ": larger than " + std::to_string(kMaxStationFileBytes) +
                              " bytes");
        }
    }
    return parseStationText(path, text, settings);
}

std::string comPortName(const std::string& value) {
    // Drops the four-character device prefix if there is one. A name that does not begin with COM
    // then keeps its own case.
    std::string name = value.rfind("\\\\.\\", 0) == 0 ? value.substr(4) : value;
    const std::string capitals = upper(name);
    return capitals.rfind("COM", 0) == 0 ? capitals : name;
}

std::vector<FoundSerialDevice> findComPorts() {
    std::vector<FoundSerialDevice> found;
    GUID ports{};
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameA("Ports", &ports, 1, &count) || count == 0) {
        return found;
    }
    // DIGCF_PRESENT leaves out ports whose device is registered but not plugged in now.
    HDEVINFO set = SetupDiGetClassDevsA(&ports, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return found;
    }
    SP_DEVINFO_DATA device{};
    // SetupAPI rejects the structure unless its size is filled in before the first call.
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        char name[64] = {};
        // One byte is held back so that the name stays zero-terminated.
        DWORD size = sizeof name - 1;
        DWORD type = 0;
        const bool named = RegQueryValueExA(key, "PortName", nullptr, &type,
                                            reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS;
        // Closed before the name is judged, so skipping a device leaks no key.
        RegCloseKey(key);
        if (!named || upper(name).rfind("COM", 0) != 0) {
            continue;  // a printer port, or no port name
        }
        FoundSerialDevice port;
        port.path = upper(name);
        port.usbId = usbIdOf(deviceProperty(set, device, SPDRP_HARDWAREID));
        port.kind = port.usbId.empty() ? "UART" : "USB serial";
        port.driver = deviceProperty(set, device, SPDRP_FRIENDLYNAME);
        port.access = "-";  // known only when it is opened
        found.push_back(port);
    }
    SetupDiDestroyDeviceInfoList(set);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return comNumber(a.path) < comNumber(b.path); });
    return found;
}

}  // namespace host
