// The station's system on Windows: fwx.exe processes started with CreateProcess, detached from
// the station's console in process groups of their own (so that Ctrl-C and closing the console
// never reach them), their output read through anonymous pipes; the COM ports looked up in the
// system's device names; one loop that looks at pipes, processes, ports and the console every
// 50 ms, the station's load being a few lines a second.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "station/station_system.h"

namespace station {

class WindowsStationSystem : public StationSystem {
  public:
    // Takes the console's Ctrl-C, Ctrl-Break and close for the station's events.
    WindowsStationSystem();
    ~WindowsStationSystem() override;
    WindowsStationSystem(const WindowsStationSystem&) = delete;
    WindowsStationSystem& operator=(const WindowsStationSystem&) = delete;

    double now() override;
    std::string utcTime() override;
    std::string localTimeOfDay() override;
    std::string fileStamp() override;

    fwx::Result<int> start(const std::string& program,
                           const std::vector<std::string>& arguments) override;
    void cut(int unit) override;

    DeviceCheck checkDevice(const std::string& device) override;
    bool devicePresent(const std::string& device) override;
    std::string usbSerial(const std::string& device) override;
    fwx::Status watchDevices(const std::vector<std::string>& devices) override;

    StationEvent wait(double until) override;

    fwx::Result<std::string> privateFolder() override;
    std::string takeFile(const std::string& path) override;
    fwx::Result<std::unique_ptr<AppendFile>> openAppendFile(const std::string& path) override;
    fwx::Status makeFolder(const std::string& path) override;
    fwx::Status writeNewFile(const std::string& path, const std::string& text) override;

    std::string stationFile() override;
    fwx::Result<std::string> readStationFile(const std::string& path) override;
    std::string stationFileWords() override;
    std::string deviceExample() override;
    std::string defaultFwx() override;

    std::unique_ptr<StationDisplay> makeLiveView() override;
    void writeOutput(const std::string& text) override;
    void writeError(const std::string& text) override;

  private:
    struct Child {
        HANDLE process = nullptr;
        HANDLE out = nullptr;
        HANDLE err = nullptr;
        bool exited = false;
        DWORD exitCode = 0;
        bool cut = false;
    };

    void look();
    void readFrom(int unit, HANDLE& pipe, bool standardError);

    std::map<int, Child> children_;
    int nextUnit_ = 0;
    std::deque<StationEvent> pending_;
    std::vector<std::string> watched_;
    std::string presence_;  // which watched devices were there at the last look
    double nextDeviceLook_ = 0;
    std::pair<int, int> consoleSize_{0, 0};
    std::string folder_;
};

}  // namespace station
