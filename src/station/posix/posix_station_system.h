// The station's system on Linux: fwx processes started with posix_spawn, each in a session of
// its own (no terminal, so the operator's Ctrl-C and a hang-up never reach it) with default
// signals, reading its output through pipes; one poll() over the pipes, the operator's
// signals (through a pipe their handlers write to), and inotify's news of devices.
#pragma once

#include <sys/types.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "station/posix/device_watch.h"
#include "station/station_system.h"

namespace station {

class PosixStationSystem : public StationSystem {
  public:
    // Takes SIGINT, SIGTERM, SIGHUP, SIGWINCH and SIGCHLD for the station's events, and
    // ignores SIGPIPE, SIGTSTP, SIGTTOU and SIGTTIN; puts them back when it goes.
    PosixStationSystem();
    ~PosixStationSystem() override;
    PosixStationSystem(const PosixStationSystem&) = delete;
    PosixStationSystem& operator=(const PosixStationSystem&) = delete;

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
        pid_t pid = -1;
        fwx::UniqueFd out;
        fwx::UniqueFd err;
        bool exited = false;
        int status = 0;
        double cutAt = -1;
    };

    void poll(double until);
    void signalsArrived();
    void reap();
    void readFrom(int unit, Child& child, bool standardError);

    std::map<int, Child> children_;
    int nextUnit_ = 0;
    std::deque<StationEvent> pending_;
    DeviceWatch devices_;
    std::string folder_;
};

}  // namespace station
