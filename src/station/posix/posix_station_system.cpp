#include "station/posix/posix_station_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/posix/settings_file.h"
#include "station/posix/device_checks.h"
#include "station/posix/terminal_setup.h"
#include "station/posix/write_all.h"
#include "station/slots.h"

extern char** environ;

namespace station {
namespace {

using fwx::Failure;

// A cut fwx gets this long to put its port back after SIGTERM before SIGKILL ends it.
constexpr double kCutGraceSeconds = 5.0;
constexpr size_t kReadChunk = 65536;

// The handlers' end of the signal pipe: each signal writes its number as one byte.
int signalPipe = -1;

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe, &byte, 1);
    errno = saved;
}

constexpr int kTakenSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD};
struct sigaction before[std::size(kTakenSignals)];
// A closed output is an error, not the end. Ctrl-Z and a write to the terminal from the
// background do not stop the station: its units' output must be read as it comes, or a unit
// whose pipe is full would wait with the modem.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGTSTP, SIGTTOU, SIGTTIN};
struct sigaction ignoredBefore[std::size(kIgnoredSignals)];
fwx::UniqueFd signalRead;
fwx::UniqueFd signalWrite;

Failure failure(const std::string& what) {
    return Failure{what + ": " + std::strerror(errno)};
}

std::string timeText(const char* format, bool utc) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc) {
        ::gmtime_r(&now, &parts);
    } else {
        ::localtime_r(&now, &parts);
    }
    char text[64];
    return std::strftime(text, sizeof text, format, &parts) > 0 ? text : "";
}

class PosixAppendFile : public AppendFile {
  public:
    PosixAppendFile(fwx::UniqueFd fd, bool empty) : fd_(std::move(fd)), empty_(empty) {}

    fwx::Status append(const std::string& text) override {
        ssize_t wrote = -1;
        do {
            wrote = ::write(fd_.get(), text.data(), text.size());
        } while (wrote < 0 && errno == EINTR);
        if (wrote == static_cast<ssize_t>(text.size())) {
            return {};
        }
        const int error = wrote < 0 ? errno : ENOSPC;
        if (wrote > 0) {
            // A part of the line went in (the disk filled up): take it back out.
            const off_t end = ::lseek(fd_.get(), 0, SEEK_CUR);
            if (end >= wrote) {
                [[maybe_unused]] const int ignored = ::ftruncate(fd_.get(), end - wrote);
            }
        }
        return Failure{std::string("cannot be written: ") + std::strerror(error)};
    }
    bool wasEmpty() const override { return empty_; }

  private:
    fwx::UniqueFd fd_;
    bool empty_;
};

}  // namespace

PosixStationSystem::PosixStationSystem() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalRead = fwx::UniqueFd(fds[0]);
        signalWrite = fwx::UniqueFd(fds[1]);
        signalPipe = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTakenSignals); ++i) {
        ::sigaction(kTakenSignals[i], &action, &before[i]);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kIgnoredSignals); ++i) {
        ::sigaction(kIgnoredSignals[i], &ignore, &ignoredBefore[i]);
    }
}

PosixStationSystem::~PosixStationSystem() {
    // fwx processes still running (the station stopped on an error of its own) are left to
    // finish their download: each is in a session of its own.
    for (size_t i = 0; i < std::size(kTakenSignals); ++i) {
        ::sigaction(kTakenSignals[i], &before[i], nullptr);
    }
    for (size_t i = 0; i < std::size(kIgnoredSignals); ++i) {
        ::sigaction(kIgnoredSignals[i], &ignoredBefore[i], nullptr);
    }
    signalPipe = -1;
    signalRead.reset();
    signalWrite.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

double PosixStationSystem::now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

std::string PosixStationSystem::utcTime() {
    return timeText("%Y-%m-%dT%H:%M:%SZ", true);
}

std::string PosixStationSystem::localTimeOfDay() {
    return timeText("%H:%M:%S", false);
}

std::string PosixStationSystem::fileStamp() {
    return timeText("%Y%m%d-%H%M%S", false);
}

fwx::Result<int> PosixStationSystem::start(const std::string& program,
                                           const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return failure("pipe");
    }
    fwx::UniqueFd outRead(out[0]);
    fwx::UniqueFd outWrite(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        return failure("pipe");
    }
    fwx::UniqueFd errRead(err[0]);
    fwx::UniqueFd errWrite(err[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool searched = program.find('/') == std::string::npos;
    const int error =
        searched
            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return Failure{std::strerror(error)};
    }
    ::fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.get(), F_SETFL, O_NONBLOCK);
    const int unit = nextUnit_++;
    Child& child = children_[unit];
    child.pid = pid;
    child.out = std::move(outRead);
    child.err = std::move(errRead);
    return unit;
}

void PosixStationSystem::cut(int unit) {
    const auto found = children_.find(unit);
    if (found != children_.end() && !found->second.exited && found->second.cutAt < 0) {
        ::kill(found->second.pid, SIGTERM);
        found->second.cutAt = now();
    }
}

DeviceCheck PosixStationSystem::checkDevice(const std::string& device) {
    return checkDeviceAt(device);
}

bool PosixStationSystem::devicePresent(const std::string& device) {
    struct stat info {};
    return ::stat(device.c_str(), &info) == 0;
}

std::string PosixStationSystem::usbSerial(const std::string& device) {
    return usbSerialOfDevice(device);
}

fwx::Status PosixStationSystem::watchDevices(const std::vector<std::string>& devices) {
    return devices_.watch(devices);
}

StationEvent PosixStationSystem::wait(double until) {
    while (pending_.empty()) {
        poll(until);
        for (auto it = children_.begin(); it != children_.end();) {
            Child& child = it->second;
            if (child.exited && !child.out && !child.err) {
                StationEvent ended;
                ended.kind = StationEvent::Kind::Ended;
                ended.unit = it->first;
                ended.exitCode = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
                pending_.push_back(ended);
                it = children_.erase(it);
            } else {
                ++it;
            }
        }
        if (pending_.empty() && now() >= until) {
            return StationEvent{};
        }
    }
    StationEvent event = std::move(pending_.front());
    pending_.pop_front();
    return event;
}

void PosixStationSystem::poll(double until) {
    std::vector<pollfd> fds;
    std::vector<std::pair<int, bool>> owners;  // the unit and the stream of each pipe
    fds.push_back(pollfd{signalRead.get(), POLLIN, 0});
    fds.push_back(pollfd{devices_.fd(), POLLIN, 0});
    double wake = until;
    for (auto& [unit, child] : children_) {
        for (const bool standardError : {false, true}) {
            const fwx::UniqueFd& pipe = standardError ? child.err : child.out;
            if (pipe) {
                fds.push_back(pollfd{pipe.get(), POLLIN, 0});
                owners.emplace_back(unit, standardError);
            }
        }
        if (child.cutAt >= 0 && !child.exited) {
            wake = std::min(wake, child.cutAt + kCutGraceSeconds);
        }
    }
    const double left = wake - now();
    const int timeout = left <= 0 ? 0 : static_cast<int>(std::min(std::ceil(left * 1000), 1e7));
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
        return;  // EINTR: the signal's byte is in the pipe for the next pass
    }
    if (fds[0].revents != 0) {
        signalsArrived();
    }
    if (fds[1].revents != 0 && devices_.drain()) {
        StationEvent event;
        event.kind = StationEvent::Kind::Devices;
        pending_.push_back(event);
    }
    for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents != 0) {
            const auto [unit, standardError] = owners[i - 2];
            readFrom(unit, children_[unit], standardError);
        }
    }
    const double time = now();
    for (auto& [unit, child] : children_) {
        if (child.cutAt >= 0 && !child.exited && time >= child.cutAt + kCutGraceSeconds) {
            ::kill(child.pid, SIGKILL);
        }
    }
}

void PosixStationSystem::signalsArrived() {
    unsigned char numbers[64];
    ssize_t got = 0;
    while ((got = ::read(signalRead.get(), numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            StationEvent event;
            switch (numbers[i]) {
                case SIGCHLD:
                    reap();
                    continue;
                case SIGWINCH:
                    event.kind = StationEvent::Kind::Resize;
                    break;
                default:
                    event.kind = StationEvent::Kind::Stop;
                    break;
            }
            pending_.push_back(event);
        }
    }
}

void PosixStationSystem::reap() {
    for (auto& [unit, child] : children_) {
        if (!child.exited && ::waitpid(child.pid, &child.status, WNOHANG) == child.pid) {
            child.exited = true;
        }
    }
}

void PosixStationSystem::readFrom(int unit, Child& child, bool standardError) {
    fwx::UniqueFd& pipe = standardError ? child.err : child.out;
    char buffer[kReadChunk];
    const ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
    if (got > 0) {
        StationEvent event;
        event.kind = StationEvent::Kind::Output;
        event.unit = unit;
        event.standardError = standardError;
        event.bytes.assign(buffer, static_cast<size_t>(got));
        pending_.push_back(std::move(event));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        pipe.reset();
        // The end of its output comes as fwx ends; what has ended is reaped here too, should
        // its SIGCHLD have come before the station's own handler was there.
        reap();
    }
}

fwx::Result<std::string> PosixStationSystem::privateFolder() {
    if (!folder_.empty()) {
        return folder_;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fwx-station-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Failure{"a folder for fwx's summaries: " + pattern + ": " + std::strerror(errno)};
    }
    folder_ = pattern;
    return folder_;
}

std::string PosixStationSystem::takeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ::unlink(path.c_str());
    return text.str();
}

fwx::Result<std::unique_ptr<AppendFile>> PosixStationSystem::openAppendFile(
    const std::string& path) {
    // Without waiting: a FIFO nobody reads is refused at once rather than holding the start.
    fwx::UniqueFd fd(::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (!fd) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    ::fcntl(fd.get(), F_SETFL, O_APPEND);
    const bool empty = !S_ISREG(info.st_mode) || info.st_size == 0;
    return std::unique_ptr<AppendFile>(
        std::make_unique<PosixAppendFile>(std::move(fd), empty && S_ISREG(info.st_mode)));
}

fwx::Status PosixStationSystem::makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return Failure{path + ": not a folder"};
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    return {};
}

fwx::Status PosixStationSystem::writeNewFile(const std::string& path, const std::string& text) {
    const fwx::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
    if (!fd) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd.get(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return Failure{path + ": " + std::strerror(wrote < 0 ? errno : ENOSPC)};
        }
        done += static_cast<size_t>(wrote);
    }
    return {};
}

std::string PosixStationSystem::stationFile() {
    // The user's file stands for the whole fixture: it replaces the system's.
    const std::vector<std::string> paths = fwx::configFilePaths("fwx/station.conf");
    return paths.empty() ? "" : paths.back();
}

fwx::Result<std::string> PosixStationSystem::readStationFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return Failure{path + ": " + std::strerror(errno)};
    }
    return fwx::readSettingsFile(path, kMaxStationFileBytes);
}

std::string PosixStationSystem::stationFileWords() {
    return "~/.config/fwx/station.conf or /etc/xdg/fwx/station.conf";
}

std::string PosixStationSystem::deviceExample() {
    return "/dev/ttyUSB0 A2=/dev/ttyUSB1";
}

std::string PosixStationSystem::defaultFwx() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "fwx";
    }
    const std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1) + "fwx";
}

std::unique_ptr<StationDisplay> PosixStationSystem::makeLiveView() {
    return makeTerminalView();
}

void PosixStationSystem::writeOutput(const std::string& text) {
    writeAll(STDOUT_FILENO, text);
}

void PosixStationSystem::writeError(const std::string& text) {
    writeAll(STDERR_FILENO, text);
}

}  // namespace station

namespace station {

std::unique_ptr<StationSystem> makeStationSystem() {
    return std::make_unique<PosixStationSystem>();
}

}  // namespace station
