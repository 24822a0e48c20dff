/*
 * Boots a Linux guest under QEMU and drives it over two channels: the guest's console, which takes
 * shell commands and gives back lines tagged with "@", and QMP, which rewires the serial devices
 * on the host's side. Console bytes become queued lines that waitLine() hands to a caller's test
 * and then drops, while QMP messages are kept for the guest's whole life and searched again.
 * boot() has to succeed before the other calls are of use, and a run goes from start() through
 * optional waits to finish(). There are no threads, so output moves only while one of the waits is
 * reading.
 */
#include "kernel_drivers/kernel_guest.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <fstream>
#include <sstream>

namespace kernelguest {

namespace {

// The most of the console that log() keeps, from its start.
constexpr size_t kLogLimit = 1 << 20;

// `word` as one word of the guest's shell.
std::string quoted(const std::string& word) {
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string text = "'";
    for (const char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// The rest of `line` after `prefix`, or false when it does not begin with it.
bool after(const std::string& line, const std::string& prefix, std::string& rest) {
    if (line.rfind(prefix, 0) != 0) {
        return false;
    }
    rest = line.substr(prefix.size());
    return true;
}

// The path goes through the JSON library so that its quotes and escapes are right: /dev/pts/3
// gives {"type":"serial","data":{"device":"/dev/pts/3"}}. The serial kind matters, since it passes
// the rate the guest's driver sets on to the pty.
std::string serialBackend(const std::string& path) {
    return R"({"type":"serial","data":{"device":)" + nlohmann::json(path).dump() + "}}";
}

}  // namespace

// When a pipe cannot be made, qemu_ stays null, which is why boot(), powerOff() and the destructor
// test it before use.
KernelGuest::KernelGuest(const std::string& tag)
    : folder_("kernel-" + tag), qmp_(folder_.file("qmp")) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    // This end and guestOut belong to QEMU and are held here only until the constructor returns. A
    // write end kept open on this side would keep readConsole() from ever seeing end of file after
    // QEMU exits.
    const host::UniqueFd guestIn(in[0]);
    toGuest_.reset(in[1]);
    fromGuest_.reset(out[0]);
    const host::UniqueFd guestOut(out[1]);
    // readConsole() reads until nothing is left; on a blocking pipe its last read would hang past
    // the caller's time limit.
    fcntl(fromGuest_.get(), F_SETFL, fcntl(fromGuest_.get(), F_GETFL) | O_NONBLOCK);
    // The console is the first 16550 (ttyS0) on QEMU's standard streams; the second (ttyS1)
    // is wired to nothing until a case wires it; the xHCI controller waits for adapters.
    // KVM is not used: on virtual machines of the kind CI runs on it hangs.
    qemu_ = std::make_unique<fwxtest::ChildProcess>(
        fwxtest::Command(FWX_QEMU_X86_64, {"-accel",
                                           "tcg",
                                           "-nodefaults",
                                           "-no-user-config",
                                           "-display",
                                           "none",
                                           "-m",
                                           "256",
                                           "-no-reboot",
                                           "-kernel",
                                           FWX_GUEST_KERNEL,
                                           "-initrd",
                                           FWX_GUEST_INITRAMFS,
                                           "-append",
                                           "console=ttyS0,115200 loglevel=1 panic=-1",
                                           "-chardev",
                                           "stdio,id=console,signal=off",
                                           "-serial",
                                           "chardev:console",
                                           "-chardev",
                                           "null,id=uart",
                                           "-serial",
                                           "chardev:uart",
                                           "-device",
                                           "qemu-xhci,id=xhci",
                                           "-qmp",
                                           "unix:" + folder_.file("qmp") + ",server=on,wait=off"})
            .name("qemu-system-x86_64")
            .descriptor(STDIN_FILENO, guestIn.get())
            .descriptor(STDOUT_FILENO, guestOut.get())
            .file(STDERR_FILENO, folder_.file("qemu-errors")));
}

// Ends a guest that a failed assertion left running, since such a test returns before powerOff().
KernelGuest::~KernelGuest() {
    if (qemu_) {
        qemu_->kill();
    }
}

// The wait for the QMP socket and the wait for "@ready" each get the full `seconds`, so a slow
// boot may take up to twice that. The first wait ends early if QEMU has already exited.
bool KernelGuest::boot(double seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    while (!qmp_.connect()) {
        if (Clock::now() > deadline || !qemu_ || !qemu_->running()) {
            return false;
        }
        usleep(20'000);
    }
    return waitLine([](const std::string& line) { return line == "@ready"; }, seconds);
}

// Moves what the console has into lines_, waiting at most `limit` for the first bytes. False means
// the console closed; true says only that it is still open, not that a line came.
bool KernelGuest::readConsole(Clock::duration limit) {
    pollfd ready{fromGuest_.get(), POLLIN, 0};
    // Rounded up so that a short remainder still sleeps: 300 µs becomes 1 ms, where rounding down
    // would give 0 and make the caller spin until its deadline.
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    if (poll(&ready, 1, static_cast<int>(std::max<long long>(0, millis))) < 0) {
        return true;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fromGuest_.get(), buffer, sizeof buffer);
        if (got > 0) {
            partial_.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) {
            return false;
        }
        break;  // EAGAIN (or EINTR): what there was has been read
    }
    // Only whole lines are queued. A tail without its newline stays in partial_ and is completed
    // by a later read.
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        // The guest's terminal ends lines with "\r\n"; with the '\r' left on, exact comparisons
        // such as the one with "@ready" would fail.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (consoleLog_.size() < kLogLimit) {
            consoleLog_ += line + "\n";
        }
        // Queued even when the log is full, as the limit is for log() alone and the waits still
        // need the line.
        lines_.push_back(std::move(line));
    }
    return true;
}

// Takes lines off the queue until `wanted` accepts one; the lines before it are gone for later
// callers, and those after it stay queued. A run's output must therefore be read with take() in
// `wanted`, and a shell() call made during a run drops the run's lines that it passes over.
bool KernelGuest::waitLine(const std::function<bool(const std::string&)>& wanted, double seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    for (;;) {
        while (!lines_.empty()) {
            const std::string line = std::move(lines_.front());
            lines_.erase(lines_.begin());
            if (wanted(line)) {
                return true;
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline || !readConsole(std::min<Clock::duration>(
                                   deadline - now, std::chrono::milliseconds(200)))) {
            // One last look at what the console held when it closed.
            while (!lines_.empty()) {
                const std::string line = std::move(lines_.front());
                lines_.erase(lines_.begin());
                if (wanted(line)) {
                    return true;
                }
            }
            return false;
        }
    }
}

void KernelGuest::send(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(toGuest_.get(), text.data() + done, text.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<size_t>(put);
    }
}

// Waits up to `limit` for QMP traffic and appends all of it, replies and events alike, to
// qmpLines_. False means that the connection closed.
bool KernelGuest::receiveQmp(Clock::duration limit) {
    pollfd ready{qmp_.fd(), POLLIN, 0};
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    poll(&ready, 1, static_cast<int>(std::max<long long>(0, millis)));
    std::vector<fwxqemu::QmpMessage> messages;
    const bool open = qmp_.receive(messages);
    for (fwxqemu::QmpMessage& message : messages) {
        qmpLines_.push_back(std::move(message.text));
    }
    return open;
}

// Returns the reply's whole text, which holds "return" on success, or an empty string when none
// came in time. `arguments` must already be a JSON object.
std::string KernelGuest::qmp(const std::string& execute, const std::string& arguments,
                             double seconds) {
    // The quotes are part of the search text, so "fwx1" is not found in the reply to "fwx10". The
    // number grows with each command, so an old reply still in qmpLines_ cannot match.
    const std::string id = "\"fwx" + std::to_string(++qmpCommands_) + "\"";
    qmp_.send(R"({"execute":")" + execute + R"(","arguments":)" + arguments + R"(,"id":)" + id +
              "}");
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    size_t looked = 0;
    while (Clock::now() < deadline) {
        for (; looked < qmpLines_.size(); ++looked) {
            if (qmpLines_[looked].find(id) != std::string::npos &&
                qmpLines_[looked].find("\"event\"") == std::string::npos) {
                return qmpLines_[looked];
            }
        }
        if (!receiveQmp(std::chrono::milliseconds(200))) {
            break;
        }
    }
    return "";
}

// Searches from the first message kept, because the event may have arrived while qmp() was still
// waiting for its reply. That works for adapters because each has a number of its own, so an
// earlier adapter's event does not match.
bool KernelGuest::waitForEvent(const std::string& event, const std::string& device,
                               double seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    const std::string name = "\"event\": \"" + event + "\"";
    const std::string which = "\"device\": \"" + device + "\"";
    for (;;) {
        for (const std::string& line : qmpLines_) {
            if (line.find(name) != std::string::npos && line.find(which) != std::string::npos) {
                return true;
            }
        }
        if (Clock::now() >= deadline || !receiveQmp(std::chrono::milliseconds(200))) {
            return false;
        }
    }
}

// Swaps what lies behind the second 16550 while the guest runs; the guest's device itself stays in
// place. "uart" is the id given to the null chardev on QEMU's command line.
bool KernelGuest::wireUart(const std::string& path) {
    const std::string reply =
        qmp("chardev-change", R"({"id":"uart","backend":)" + serialBackend(path) + "}");
    return reply.find("\"return\"") != std::string::npos;
}

bool KernelGuest::plugUsb(const std::string& path) {
    if (plugged_) {
        return false;
    }
    // A fresh number for each attempt keeps ids unique: the second adapter is "usb2" on
    // "usbline2". The chardev is added first because the device names it.
    const std::string n = std::to_string(++adapters_);
    const std::string chardev =
        qmp("chardev-add", R"({"id":"usbline)" + n + R"(","backend":)" + serialBackend(path) + "}");
    const std::string device =
        qmp("device_add", R"({"driver":"usb-serial","id":"usb)" + n + R"(","chardev":"usbline)" +
                              n + R"(","bus":"xhci.0"})");
    if (chardev.find("\"return\"") == std::string::npos ||
        device.find("\"return\"") == std::string::npos) {
        return false;
    }
    // Set before the guest is asked, so that pullUsb() can still take off an adapter the guest
    // never reported.
    plugged_ = true;
    return shell("present " + kUsb + " 60", 90) == "@device " + kUsb + " present";
}

// Pass false while a run is under way: the wait for the guest goes through shell(), which would
// swallow the run's lines, its "@exit" among them. The caller then asks for "absent" itself after
// finish().
bool KernelGuest::pullUsb(bool waitForGuest) {
    if (!plugged_) {
        return false;
    }
    plugged_ = false;
    const std::string n = std::to_string(adapters_);
    // The reply to device_del only says that the request was taken. The chardev is in use until
    // DEVICE_DELETED comes, and QEMU refuses to remove one in use.
    if (qmp("device_del", R"({"id":"usb)" + n + "\"}").find("\"return\"") == std::string::npos ||
        !waitForEvent("DEVICE_DELETED", "usb" + n, 60)) {
        return false;
    }
    // The line's far side goes with the adapter, so that the next has a pty of its own.
    qmp("chardev-remove", R"({"id":"usbline)" + n + "\"}");
    return !waitForGuest || shell("absent " + kUsb + " 60", 90) == "@device " + kUsb + " absent";
}

// Gives the command's output with a newline after each line, so a file holding 1 reads as "1\n",
// but an "@device" answer comes without one. A timeout gives an empty string even if some output
// came, the same as a command that printed nothing.
std::string KernelGuest::shell(const std::string& command, double seconds) {
    // "present" and "absent" answer with their own line; anything else goes through "show".
    const bool own = command.rfind("present ", 0) == 0 || command.rfind("absent ", 0) == 0;
    send(own ? command : "show " + command);
    std::string text;
    std::string rest;
    const bool answered = waitLine(
        [&](const std::string& line) {
            if (own) {
                if (line.rfind("@device ", 0) == 0) {
                    text = line;
                    return true;
                }
                return false;
            }
            // The prefix ends in a space, so the closing "@shown" is not taken for output.
            if (after(line, "@show ", rest)) {
                text += rest + "\n";
            }
            return line == "@shown";
        },
        seconds);
    return answered ? text : "";
}

void KernelGuest::start(const std::string& name, const std::string& device,
                        const std::vector<std::string>& arguments) {
    std::string command = "run " + quoted(name) + " " + quoted(device);
    for (const std::string& argument : arguments) {
        command += " " + quoted(argument);
    }
    // Set before the command goes out, since take() knows the run's lines by this name.
    running_ = name;
    current_ = GuestRun{};
    runStarted_ = Clock::now();
    send(command);
}

// Files one console line under the current run and returns true only for its "@exit" line: "@exit
// pulled 13" sets exitCode to 13 and finished. The space after the name keeps a run from taking
// lines of another whose name merely begins the same.
bool KernelGuest::take(const std::string& line) {
    const std::string& name = running_;
    std::string rest;
    if (after(line, "@err " + name + " ", rest)) {
        current_.err += rest + "\n";
    } else if (after(line, "@out " + name + " ", rest)) {
        current_.out += rest + "\n";
    } else if (after(line, "@summary " + name + " ", rest)) {
        current_.summary += rest + "\n";
    } else if (after(line, "@latency " + name, rest)) {
        std::istringstream values(rest);
        for (int value = 0; values >> value;) {
            current_.latencies.push_back(value);
        }
    } else if (after(line, "@exit " + name + " ", rest)) {
        current_.exitCode = std::atoi(rest.c_str());
        current_.finished = true;
        current_.seconds = std::chrono::duration<double>(Clock::now() - runStarted_).count();
        return true;
    }
    return false;
}

// Lines read here go through take(), so finish() still returns them. The text is looked for first
// in what has already been read, then after each new line.
bool KernelGuest::waitForError(const std::string& text, double seconds) {
    if (current_.err.find(text) != std::string::npos) {
        return true;
    }
    // The run's end stops the wait too: the text did not come.
    return waitLine(
               [&](const std::string& line) {
                   return take(line) || current_.err.find(text) != std::string::npos;
               },
               seconds) &&
           current_.err.find(text) != std::string::npos;
}

// Returns at once when waitForError() has already met the run's end. On a timeout, `finished`
// stays false and `seconds` holds the time waited since start().
GuestRun KernelGuest::finish(double seconds) {
    if (!current_.finished) {
        waitLine([&](const std::string& line) { return take(line); }, seconds);
    }
    if (!current_.finished) {
        current_.seconds = std::chrono::duration<double>(Clock::now() - runStarted_).count();
    }
    running_.clear();
    return current_;
}

// Sent without shell(), as a guest that powers off gives no answer to wait for; the end of the
// QEMU process is the sign, and one still there after 30 seconds is killed.
void KernelGuest::powerOff() {
    if (!qemu_) {
        return;
    }
    send("poweroff -f");
    if (!qemu_->wait(std::chrono::seconds(30))) {
        qemu_->kill();
    }
}

// Shows the console only as far as earlier waits have read it; nothing new is fetched here.
std::string KernelGuest::log() const {
    std::string text = "--- the guest's console\n" + consoleLog_ + "--- QMP\n";
    for (const std::string& line : qmpLines_) {
        text += line + "\n";
    }
    std::ifstream errors(folder_.file("qemu-errors"));
    std::ostringstream said;
    said << errors.rdbuf();
    return text + "--- QEMU's standard error\n" + said.str();
}

}  // namespace kernelguest
