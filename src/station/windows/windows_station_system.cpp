/*
 * Runs fwx processes and turns what happens around them into one queue of events. start makes a
 * child with two pipes and files it under a unit number; wait calls look, which polls stop
 * requests, the window's size, the watched ports and the children, and queues what it finds in
 * pending_ for wait to hand out one at a time. A child's Ended is queued only once both its pipes
 * are closed, so its output comes first. The console handler touches none of this but an atomic
 * counter.
 */
#include "station/windows/windows_station_system.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "station/slots.h"
#include "station/windows/com_ports.h"
#include "station/windows/console_view.h"

namespace station {
namespace {

using fwx::Failure;

// The loop looks at everything this often; the station has a few lines a second to read.
constexpr DWORD kLookMilliseconds = 50;
// Watch mode looks at the system's COM ports this often.
constexpr double kDeviceLookSeconds = 1.0;

// Console events counted by the handler, taken by the loop.
std::atomic<int> stopsAsked{0};
std::atomic<int> stopsTaken{0};

// The system calls this on a thread of its own, so it only raises a counter and leaves pending_ to
// the loop, which has no lock. Returning TRUE keeps Ctrl-C and Ctrl-Break from ending the station
// by default.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ++stopsAsked;
            return TRUE;
        default:
            return FALSE;
    }
}

std::string systemMessage(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages end in a full stop and a line break, which would split the line they are put
    // into. A message that was not found has length 0 and becomes "error " and its number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

// Must be called right after the call that failed: another system call in between can replace the
// code.
Failure lastError(const std::string& what) {
    return Failure{what + ": " + systemMessage(GetLastError())};
}

// One word of a command line as the C runtime reads it back: quoted when it holds a blank or a
// quote or is empty, with the backslashes before a quote doubled.
std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
        return word;
    }
    std::string out = "\"";
    size_t slashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote,
        // one backslash becomes 2 * 1 + 1 = 3: two for itself, one to escape the quote. Before any
        // other character the count stays as it was.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

// The current time in `format`, in UTC or local time; empty when the result does not fit the
// buffer.
std::string timeText(const char* format, bool utc) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc) {
        gmtime_s(&parts, &now);
    } else {
        localtime_s(&parts, &now);
    }
    char text[64];
    return std::strftime(text, sizeof text, format, &parts) > 0 ? text : "";
}

// Goes straight to the handle with no buffer of the C runtime between, so there is nothing to
// flush. The outcome of the write is not reported.
void writeTo(DWORD which, const std::string& text) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

// Owns the handle it is given and closes it at its end, which is why it cannot be copied. empty_
// is what openAppendFile saw on opening; later appends do not change it.
class WindowsAppendFile : public AppendFile {
  public:
    WindowsAppendFile(HANDLE file, bool empty) : file_(file), empty_(empty) {}
    ~WindowsAppendFile() override { CloseHandle(file_); }
    WindowsAppendFile(const WindowsAppendFile&) = delete;
    WindowsAppendFile& operator=(const WindowsAppendFile&) = delete;

    fwx::Status append(const std::string& text) override {
        LARGE_INTEGER before{};
        GetFileSizeEx(file_, &before);
        DWORD wrote = 0;
        const BOOL done =
            WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
        if (done && wrote == text.size()) {
            return {};
        }
        // A write that succeeds but falls short sets no error code, so it is reported as a full
        // disk. The code is read here, before a later call can replace it.
        const DWORD error = done ? ERROR_DISK_FULL : GetLastError();
        if (wrote > 0) {
            // A part of the line went in: take it back out.
            FILE_END_OF_FILE_INFO end{};
            end.EndOfFile = before;
            SetFileInformationByHandle(file_, FileEndOfFileInfo, &end, sizeof end);
        }
        return Failure{"cannot be written: " + systemMessage(error)};
    }
    bool wasEmpty() const override { return empty_; }

  private:
    HANDLE file_;
    bool empty_;
};

}  // namespace

WindowsStationSystem::WindowsStationSystem() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Taken now so that the first look does not report a resize that never happened.
    consoleSize_ = consoleSize();
}

WindowsStationSystem::~WindowsStationSystem() {
    // fwx processes still running are left to finish their download.
    for (auto& [unit, child] : children_) {
        // Closing a process handle gives up only the station's hold on it; the process itself runs
        // on.
        CloseHandle(child.process);
        if (child.out != nullptr) {
            CloseHandle(child.out);
        }
        if (child.err != nullptr) {
            CloseHandle(child.err);
        }
    }
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (!folder_.empty()) {
        // With an error code given, a failed removal is reported there instead of thrown, which a
        // destructor must not let out.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// Seconds on the steady clock, which setting the system's time does not move. The `until` of wait
// and nextDeviceLook_ are on this same scale, so they cannot be compared with a time of day.
double WindowsStationSystem::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string WindowsStationSystem::utcTime() {
    return timeText("%Y-%m-%dT%H:%M:%SZ", true);
}

std::string WindowsStationSystem::localTimeOfDay() {
    return timeText("%H:%M:%S", false);
}

std::string WindowsStationSystem::fileStamp() {
    return timeText("%Y%m%d-%H%M%S", false);
}

// Returns the new child's unit number, or the system's words for why there is none. On every way
// out, the handles that children_ does not keep are closed.
fwx::Result<int> WindowsStationSystem::start(const std::string& program,
                                             const std::vector<std::string>& arguments) {
    // The child's ends are inheritable only while this one child is made: the station has one
    // thread, so no other child can take them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        return lastError("a pipe");
    }
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return lastError("a pipe");
    }
    // CreatePipe made both ends inheritable, and the child is made with inheritance on. The
    // reading ends are taken out again so that the child gets only the ends it writes to.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // Reading from NUL ends at once, so a child that asks for input does not hang waiting for it.
    HANDLE none = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    // The program's name goes in as the first word, since the child's own argument list starts
    // with it.
    std::string line = quoted(program);
    for (const std::string& argument : arguments) {
        line += " " + quoted(argument);
    }
    PROCESS_INFORMATION process{};
    const BOOL made = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, nullptr, nullptr,
                                     &startup, &process);
    // Kept before the handles are closed, since those calls may replace the code.
    const DWORD error = GetLastError();
    // The station's copies of the writing ends have to go. While one is open the pipe does not
    // break when the child ends, so readFrom would not close its end and look would not queue
    // Ended.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (none != INVALID_HANDLE_VALUE) {
        CloseHandle(none);
    }
    if (!made) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return Failure{systemMessage(error)};
    }
    CloseHandle(process.hThread);
    // A unit number is not given out again when its child ends, so a late cut for an old unit
    // finds nothing instead of hitting a newer child.
    const int unit = nextUnit_++;
    Child& child = children_[unit];
    child.process = process.hProcess;
    child.out = outRead;
    child.err = errRead;
    return unit;
}

void WindowsStationSystem::cut(int unit) {
    const auto found = children_.find(unit);
    if (found != children_.end() && !found->second.exited && !found->second.cut) {
        // No console of its own to send a break to: the port is closed as the process ends.
        TerminateProcess(found->second.process, 1);
        // The entry stays in children_ until look sees the end, so what the child wrote before is
        // still delivered. The mark makes Ended carry -1 in place of the 1 given to
        // TerminateProcess, and makes a second cut do nothing.
        found->second.cut = true;
    }
}

DeviceCheck WindowsStationSystem::checkDevice(const std::string& device) {
    DeviceCheck check;
    const std::string name = comPortName(device);
    if (name.empty()) {
        check.problem = "is not a COM port (COMn or \\\\.\\COMn)";
        return check;
    }
    // The name in its one common form, so "com3" and "\\.\COM3" both give "COM3" and can be
    // recognised as the same port.
    check.identity = name;
    check.present = comPortPresent(name);
    return check;
}

bool WindowsStationSystem::devicePresent(const std::string& device) {
    const std::string name = comPortName(device);
    return !name.empty() && comPortPresent(name);
}

std::string WindowsStationSystem::usbSerial(const std::string& device) {
    const std::string name = comPortName(device);
    return name.empty() ? "" : comPortUsbSerial(name);
}

fwx::Status WindowsStationSystem::watchDevices(const std::vector<std::string>& devices) {
    // Replaces the earlier list. presence_ starts empty, so the first look at a list that is not
    // empty queues a Devices event even though no port has changed.
    watched_ = devices;
    return {};
}

// Hands out the oldest event, or a default StationEvent once `until` has passed. Events already
// queued go out first without a new look, and an `until` in the past still gets one look.
StationEvent WindowsStationSystem::wait(double until) {
    while (pending_.empty()) {
        look();
        if (!pending_.empty()) {
            break;
        }
        const double left = until - now();
        if (left <= 0) {
            return StationEvent{};
        }
        // The + 1 rounds up: 0.0204 s left gives 20 + 1 = 21 ms. Without it, less than a
        // millisecond left would be Sleep(0), and the loop would spin until the time is up.
        Sleep(std::min<DWORD>(kLookMilliseconds, static_cast<DWORD>(left * 1000) + 1));
    }
    StationEvent event = std::move(pending_.front());
    pending_.pop_front();
    return event;
}

void WindowsStationSystem::look() {
    // Each counted console event becomes one Stop, so pressing Ctrl-C twice can be told from
    // pressing it once.
    while (stopsTaken < stopsAsked) {
        ++stopsTaken;
        StationEvent stop;
        stop.kind = StationEvent::Kind::Stop;
        pending_.push_back(stop);
    }
    if (const std::pair<int, int> size = consoleSize(); size != consoleSize_) {
        consoleSize_ = size;
        StationEvent resize;
        resize.kind = StationEvent::Kind::Resize;
        pending_.push_back(resize);
    }
    if (!watched_.empty() && now() >= nextDeviceLook_) {
        // The next look is set from the present, not from when this one was due, so a long pause
        // is followed by one look instead of a run of overdue ones.
        nextDeviceLook_ = now() + kDeviceLookSeconds;
        std::string presence;
        for (const std::string& device : watched_) {
            // One digit a device, in the list's order: "10" means the first is there and the
            // second is not. The event says only that something changed, not which port.
            presence += devicePresent(device) ? '1' : '0';
        }
        if (presence != presence_) {
            presence_ = presence;
            StationEvent devices;
            devices.kind = StationEvent::Kind::Devices;
            pending_.push_back(devices);
        }
    }
    for (auto it = children_.begin(); it != children_.end();) {
        Child& child = it->second;
        // Whether it has ended is looked at first: what it wrote before is in the pipes then.
        if (!child.exited && WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0) {
            child.exited = true;
            GetExitCodeProcess(child.process, &child.exitCode);
        }
        readFrom(it->first, child.out, false);
        readFrom(it->first, child.err, true);
        // A child that writes a word and ends gives Output in this pass. In the next pass the peek
        // at the emptied pipe fails and closes it, and only then does Ended follow. The entry is
        // erased here, so this is the unit's last event.
        if (child.exited && child.out == nullptr && child.err == nullptr) {
            StationEvent ended;
            ended.kind = StationEvent::Kind::Ended;
            ended.unit = it->first;
            ended.exitCode = child.cut ? -1 : static_cast<int>(child.exitCode);
            pending_.push_back(ended);
            CloseHandle(child.process);
            it = children_.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes the handle by reference so that closing it also clears it in the Child. Null is how look
// knows that a pipe is finished.
void WindowsStationSystem::readFrom(int unit, HANDLE& pipe, bool standardError) {
    if (pipe == nullptr) {
        return;
    }
    DWORD available = 0;
    // ReadFile on an empty pipe would block, and with it the whole loop. The peek gives the number
    // of bytes waiting, and only that many are asked for below.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        CloseHandle(pipe);  // the writer has gone and all it wrote has been read
        pipe = nullptr;
        return;
    }
    if (available == 0) {
        return;
    }
    std::string bytes(available, '\0');
    DWORD got = 0;
    if (!ReadFile(pipe, bytes.data(), available, &got, nullptr)) {
        CloseHandle(pipe);
        pipe = nullptr;
        return;
    }
    bytes.resize(got);
    StationEvent event;
    event.kind = StationEvent::Kind::Output;
    event.unit = unit;
    event.standardError = standardError;
    event.bytes = std::move(bytes);
    pending_.push_back(std::move(event));
}

// Made on the first call and kept in folder_: later calls return the same folder, and the
// destructor removes it with all it holds.
fwx::Result<std::string> WindowsStationSystem::privateFolder() {
    if (!folder_.empty()) {
        return folder_;
    }
    char base[MAX_PATH + 1] = {};
    if (GetTempPathA(sizeof base, base) == 0) {
        return lastError("the temporary folder");
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = std::string(base) + "fwx-station-" +
                                   std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(GetTickCount() + attempt);
        // Creating fails when the name is taken, so the folder returned is one made here. Each
        // further try adds its number to the tick count and so gets another name.
        if (CreateDirectoryA(folder.c_str(), nullptr)) {
            folder_ = folder;
            return folder_;
        }
    }
    return lastError("a folder for fwx's summaries in " + std::string(base));
}

std::string WindowsStationSystem::takeFile(const std::string& path) {
    std::string text;
    {
        // The inner block closes the stream before the file is deleted; Windows may refuse to
        // delete a file that is still open. A file that is not there gives empty text, just as an
        // empty one does.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    DeleteFileA(path.c_str());
    return text;
}

fwx::Result<std::unique_ptr<AppendFile>> WindowsStationSystem::openAppendFile(
    const std::string& path) {
    // With the right to append but not to write elsewhere, each write lands at the file's current
    // end, even if another program has added to it since. A missing file is created.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError(path);
    }
    LARGE_INTEGER size{};
    // A size that cannot be read counts as not empty.
    const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
    return std::unique_ptr<AppendFile>(std::make_unique<WindowsAppendFile>(file, empty));
}

fwx::Status WindowsStationSystem::makeFolder(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return lastError(path);
    }
    // The "already exists" error also comes when a plain file has that name, so what is there is
    // checked. Only the last folder of the path is created; its parent must exist.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Failure{path + ": not a folder"};
    }
    return {};
}

fwx::Status WindowsStationSystem::writeNewFile(const std::string& path, const std::string& text) {
    // CREATE_NEW fails when the file exists, so an earlier file is not overwritten.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastError(path);
    }
    DWORD wrote = 0;
    const BOOL done =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!done || wrote != text.size()) {
        return Failure{path + ": " + systemMessage(done ? ERROR_DISK_FULL : error)};
    }
    return {};
}

std::string WindowsStationSystem::stationFile() {
    // The user's file stands for the whole fixture: it replaces the machine's.
    for (const char* folder : {"APPDATA", "PROGRAMDATA"}) {
        const char* base = std::getenv(folder);
        // An unset or empty variable is passed over; otherwise the path would start at the root of
        // the current drive.
        if (base == nullptr || *base == '\0') {
            continue;
        }
        const std::string path = std::string(base) + "\\fwx\\station.conf";
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return path;
        }
    }
    return "";
}

fwx::Result<std::string> WindowsStationSystem::readStationFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return Failure{path + ": " + error.message()};
    }
    // Checked before opening, so that a folder or a device is refused by name instead of being
    // read.
    if (!std::filesystem::is_regular_file(status)) {
        return Failure{path + ": not a regular file"};
    }
    if (std::filesystem::file_size(path, error) > kMaxStationFileBytes) {
        return Failure{path + ": larger than " + std::to_string(kMaxStationFileBytes) + " bytes"};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves `in` failed but not at its end, which is caught here.
    // An empty file marks only `text` as failed, and gives an empty string.
    if (!in && !in.eof()) {
        return Failure{path + ": cannot be read"};
    }
    return text.str();
}

std::string WindowsStationSystem::stationFileWords() {
    return "%APPDATA%\\fwx\\station.conf or %PROGRAMDATA%\\fwx\\station.conf";
}

std::string WindowsStationSystem::deviceExample() {
    return "COM3 A2=COM4";
}

std::string WindowsStationSystem::defaultFwx() {
    char self[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A length equal to the buffer's size means that the path was cut short, so the bare name is
    // used instead.
    if (length == 0 || length >= MAX_PATH) {
        return "fwx.exe";
    }
    const std::string path(self, length);
    // Keeps the folder with its separator: in "C:\tools\station.exe" the last one is at 8, so 9
    // characters stay and the result is "C:\tools\fwx.exe". With no separator, npos + 1 is 0 and
    // only the name is left.
    return path.substr(0, path.find_last_of("\\/") + 1) + "fwx.exe";
}

std::unique_ptr<StationDisplay> WindowsStationSystem::makeLiveView() {
    return makeConsoleView();
}

void WindowsStationSystem::writeOutput(const std::string& text) {
    writeTo(STD_OUTPUT_HANDLE, text);
}

void WindowsStationSystem::writeError(const std::string& text) {
    writeTo(STD_ERROR_HANDLE, text);
}

std::unique_ptr<StationSystem> makeStationSystem() {
    return std::make_unique<WindowsStationSystem>();
}

}  // namespace station
