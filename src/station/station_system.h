// What the station needs of the system it runs on, as one interface: a clock, fwx processes
// with their output, the devices and what becomes of them, the operator's signals, and files.
// Each host (posix/, windows/) implements it; the station's logic above it is the same on
// both.
//
// One thread: everything the system has to say comes as events from wait(), in the order it
// happened, and nothing calls back into the station.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace station {

class StationDisplay;

struct DeviceCheck {
    bool present = false;  // the device is there
    std::string problem;   // why it cannot be a slot's device ("is not a terminal device",
                           // "is in use by process 12 (minicom)"); empty when it can
    std::string identity;  // what it leads to, the same for two names of one device
};

struct StationEvent {
    enum class Kind {
        Timeout,  // the time wait() was given has come
        Output,   // a unit's fwx wrote something
        Ended,    // a unit's fwx has ended and all it wrote has come
        Devices,  // a device may have come or gone
        Stop,     // the operator asks the station to stop (Ctrl-C, SIGTERM, the console closed)
        Resize,   // the terminal changed its size
    };
    Kind kind = Kind::Timeout;
    int unit = -1;
    bool standardError = false;  // Output: from standard error rather than standard output
    std::string bytes;           // Output
    int exitCode = -1;           // Ended: fwx's exit code, -1 when a signal or a cut ended it
};

// A log the station appends whole lines to.
class AppendFile {
  public:
    virtual ~AppendFile() = default;
    // Appends `text` in one write, whole or not at all: a crash never leaves half a line.
    virtual fwx::Status append(const std::string& text) = 0;
    // Whether the file held nothing when it was opened (a CSV file then gets its header).
    virtual bool wasEmpty() const = 0;
};

class StationSystem {
  public:
    virtual ~StationSystem() = default;

    // Seconds on a clock that only goes forward.
    virtual double now() = 0;
    // The time of day: "2026-11-01T12:03:04Z" (UTC), "12:03:04" (local), "20261101-120304"
    // (local, for file names).
    virtual std::string utcTime() = 0;
    virtual std::string localTimeOfDay() = 0;
    virtual std::string fileStamp() = 0;

    // Starts `program` with `arguments` after its name, with this process's environment, no
    // standard input, and its standard output and error coming back as Output events; the
    // operator's Ctrl-C does not reach it. Returns the unit's number.
    virtual fwx::Result<int> start(const std::string& program,
                                   const std::vector<std::string>& arguments) = 0;
    // Ends the unit's fwx now (it puts its port back as it ends); its Ended event follows.
    virtual void cut(int unit) = 0;

    virtual DeviceCheck checkDevice(const std::string& device) = 0;
    // Whether the device is there: checkDevice's first answer alone, as cheap as a look.
    virtual bool devicePresent(const std::string& device) = 0;
    // The USB serial number of the adapter behind `device`; empty when it has none.
    virtual std::string usbSerial(const std::string& device) = 0;
    // From now on, a Devices event says that one of `devices` may have come or gone.
    virtual fwx::Status watchDevices(const std::vector<std::string>& devices) = 0;

    // The next event, or a Timeout at `until` (on the clock of now()).
    virtual StationEvent wait(double until) = 0;

    // A folder of the station's own for fwx's summaries, removed with everything in it when
    // the system goes.
    virtual fwx::Result<std::string> privateFolder() = 0;
    // The whole of a file, which is then removed; empty when there is none.
    virtual std::string takeFile(const std::string& path) = 0;
    // A log opened to append to; the failure (exit 64) names the file and why.
    virtual fwx::Result<std::unique_ptr<AppendFile>> openAppendFile(const std::string& path) = 0;
    // Makes the folder `path` if it is not there; the failure says why it cannot be written.
    virtual fwx::Status makeFolder(const std::string& path) = 0;
    // Writes a new file `path` holding `text`.
    virtual fwx::Status writeNewFile(const std::string& path, const std::string& text) = 0;

    // The station file to read when no slots are named (the user's, else the system's);
    // empty when there is none. Its whole text; the failure (exit 64) says why not.
    virtual std::string stationFile() = 0;
    virtual fwx::Result<std::string> readStationFile(const std::string& path) = 0;
    // Where the host's station files are, and an example of slots, for --help.
    virtual std::string stationFileWords() = 0;
    virtual std::string deviceExample() = 0;
    // The fwx installed beside the station.
    virtual std::string defaultFwx() = 0;

    // The live view on the station's terminal; null when its standard output is no terminal
    // that can draw one.
    virtual std::unique_ptr<StationDisplay> makeLiveView() = 0;
    // Writes to the station's standard output and standard error.
    virtual void writeOutput(const std::string& text) = 0;
    virtual void writeError(const std::string& text) = 0;
};

// The system of the host the station is built for (posix/, windows/).
std::unique_ptr<StationSystem> makeStationSystem();

}  // namespace station
