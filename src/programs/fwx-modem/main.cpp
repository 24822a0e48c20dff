// fwx-modem: the simulated modem in download mode as a program of its own, serving a host
// tty in real time. Without --tty it makes a pty pair and prints the path of its slave side,
// which is what FWX_COMn of the run under test names.
//
// The modem sits on a line of the PC model, as the built-in simulator does; the other end of
// that line is the tty. On a pty it follows the speed the other side set on it, so a
// character sent at another rate than the modem listens at arrives as garbage, as on a wire.

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "images/images.h"
#include "machines/host/exit_codes.h"
#include "machines/host/line_bridge.h"
#include "machines/host/posix/fd_channel.h"
#include "machines/host/posix/port_list.h"
#include "machines/host/posix/pty_pair.h"
#include "machines/host/posix/real_time.h"
#include "machines/host/posix/standard_streams.h"
#include "machines/host/posix/tty_device.h"
#include "machines/host/version_text.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "modem/line_modem.h"
#include "modem/settings.h"
#include "output_files.h"
#include "platform/shared.h"

namespace {

// A bad option, argument or output file: the exit status fwx gives a bad host setting.
constexpr int kUsageError = host::kExitBadHostSetting;

const char* const kUsage =
    "Usage: fwx-modem [--tty=PATH] [--rate=N] [--report=FILE] [--flash=FILE]\n"
    "                 [OPTIONS...]\n"
    "       fwx-modem --help | --version | --list-ports\n"
    "\n"
    "Plays a modem in download mode on a serial line, in real time, until it is\n"
    "stopped (SIGINT or SIGTERM).\n"
    "\n"
    "  --tty=PATH     serve this tty (a serial port wired to the one fwx drives);\n"
    "                 without it a pty pair is made and the path to give to\n"
    "                 FWX_COMn is printed:\n"
    "                   fwx-modem: serving /dev/pts/N\n"
    "  --rate=N       the tty's rate while the modem autobauds (--tty only;\n"
    "                 default 57600)\n"
    "  --report=FILE  at the end, write what the modem received and measured\n"
    "  --flash=FILE   at the end, write the modem's flash (1,114,112 bytes, erased\n"
    "                 is 0xFF)\n"
    "  --list-ports   list the serial devices of this machine that --tty can serve\n"
    "  --version      the version and the CRC-16 of the modem code it expects\n"
    "  --help         this text\n"
    "\n"
    "OPTIONS are the simulated modem's settings and faults, the same text as after\n"
    "\"sim:\" in FWX_COMn, comma-separated or as separate arguments:\n"
    "\n";

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// What the foreground looks at once a stop is asked for: the machine, and the side of the
// line that faces the other process.
pc::Machine* servedMachine = nullptr;
host::LineBridge* servedSide = nullptr;

// Whether the other process's bytes have all been taken in: nothing waits to be read or to be
// put on the line.
bool hostSideQuiet() {
    if (servedSide == nullptr || servedSide->backlog() > 0) {
        return servedSide == nullptr;
    }
    const host::ByteChannel* channel = servedSide->attached();
    if (channel == nullptr || servedSide->gone()) {
        return true;
    }
    pollfd input{static_cast<int>(channel->handle()), POLLIN, 0};
    return poll(&input, 1, 0) <= 0;
}

// The foreground of the machine: idle until stopped, so that the machine sleeps in poll()
// between the modem's events. A stop that comes just after the other process ended (a test's,
// once fwx has exited) must not lose what it wrote last: the modem goes on until its host
// side has been quiet for a few character times, for at most a second.
Shared<uint8_t> idleLoad{0};
int serve(int, char**) {
    while (stopRequested == 0) {
        idleLoad.load();
    }
    constexpr pc::Picos kQuiet = 20 * pc::kPicosPerMilli;
    constexpr pc::Picos kAtMost = pc::kPicosPerSecond;
    const pc::Picos asked = servedMachine->now();
    pc::Picos quietSince = asked;
    while (servedMachine->now() - asked < kAtMost) {
        const pc::Picos now = servedMachine->now();
        if (!hostSideQuiet()) {
            quietSince = now;
        } else if (now - quietSince >= kQuiet) {
            break;
        }
        idleLoad.load();
    }
    return 0;
}

// The pty's master side: the line settings are the slave's, as the other process set them.
// A pty carries bytes, not a waveform: what the modem sends goes through as sent, and the UART
// at the other side judges whether it listens at that rate. Sampled here at the pty's speed,
// an answer would be garbled whenever the other process had not yet set the rate its UART
// already listens at (a host slow to run it), which no wire does.
class PtyHostSide : public host::LineBridge {
  public:
    PtyHostSide(pc::Machine& machine, pc::SerialLine& line, int masterFd)
        : LineBridge(machine, line, host::HostRealTime::of(machine)),
          fd_(masterFd),
          channel_(masterFd) {
        attach(&channel_);
    }
    ~PtyHostSide() override { attach(nullptr); }
    pc::LineSetting receiverSetting(const pc::LineSetting& sent) const override { return sent; }
    pc::LineSetting hostSetting() const override {
        termios mode{};
        pc::LineSetting setting;
        if (tcgetattr(fd_, &mode) != 0) {
            return setting;
        }
        const int32_t rate = host::speedRate(cfgetospeed(&mode));
        if (rate <= 0) {
            return setting;
        }
        setting.bitTime = pc::bitTimeAt(rate);
        setting.format.dataBits = static_cast<uint8_t>((mode.c_cflag & CSIZE) == CS7 ? 7 : 8);
        setting.format.stopBits = static_cast<uint8_t>((mode.c_cflag & CSTOPB) != 0 ? 2 : 1);
        if ((mode.c_cflag & PARENB) != 0) {
            setting.format.parity = (mode.c_cflag & PARODD) != 0 ? pc::FrameFormat::Parity::Odd
                                                                 : pc::FrameFormat::Parity::Even;
        }
        return setting;
    }

  private:
    int fd_;
    host::FdChannel channel_;
};

// A real tty: it runs at whatever rate the modem runs at.
class TtyHostSide : public host::LineBridge {
  public:
    TtyHostSide(pc::Machine& machine, pc::SerialLine& line, host::TtyDevice& device)
        : LineBridge(machine, line, host::HostRealTime::of(machine)),
          device_(device),
          channel_(device.fd()) {
        attach(&channel_);
    }
    ~TtyHostSide() override { attach(nullptr); }
    pc::LineSetting hostSetting() const override {
        pc::LineSetting setting;
        setting.bitTime = pc::bitTimeAt(device_.speed());
        return setting;
    }

  private:
    host::TtyDevice& device_;
    host::FdChannel channel_;
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    host::reserveStandardStreams();
    host::ignoreWriteSignals();
    std::string ttyPath, reportPath, flashPath, options;
    bool wantReport = false;
    bool wantFlash = false;
    int32_t autobaudRate = 57'600;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return host::printAnswer("fwx-modem", std::string(kUsage) + modem::optionHelp());
        }
        if (arg == "--list-ports") {
            return host::printAnswer("fwx-modem",
                                     host::describeSerialDevices(host::deviceRoot(), {}));
        }
        if (arg == "--version") {
            return host::printAnswer("fwx-modem", host::versionText("fwx-modem", FWX_VERSION));
        }
        if (startsWith(arg, "--tty=")) {
            ttyPath = arg.substr(6);
        } else if (startsWith(arg, "--report=")) {
            reportPath = arg.substr(9);
            wantReport = true;
        } else if (startsWith(arg, "--flash=")) {
            flashPath = arg.substr(8);
            wantFlash = true;
        } else if (startsWith(arg, "--rate=")) {
            const std::string digits = arg.substr(7);
            const bool number = !digits.empty() && digits.size() <= 7 &&
                                digits.find_first_not_of("0123456789") == std::string::npos;
            autobaudRate = number ? static_cast<int32_t>(std::stol(digits)) : 0;
            if (host::speedConstant(autobaudRate) == B0) {
                std::fprintf(stderr, "fwx-modem: no tty speed for %s\n", arg.c_str());
                return kUsageError;
            }
        } else if (startsWith(arg, "--")) {
            std::fprintf(stderr, "fwx-modem: unknown option %s (see --help)\n", arg.c_str());
            return kUsageError;
        } else {
            options += (options.empty() ? "" : ",") + arg;
        }
    }
    // The files asked for are checked now, so that a run is never lost to a file that
    // cannot be written at its end.
    for (const auto& [wanted, option, path] : {std::tuple{wantReport, "--report", reportPath},
                                               std::tuple{wantFlash, "--flash", flashPath}}) {
        if (wanted) {
            if (const std::string problem = modem::checkOutputFile(option, path);
                !problem.empty()) {
                std::fprintf(stderr, "fwx-modem: %s\n", problem.c_str());
                return kUsageError;
            }
        }
    }
    modem::Settings settings;
    if (const fwx::Status parsed = parseOptions(options, settings); !parsed) {
        std::fprintf(stderr, "fwx-modem: %s (see --help)\n", parsed.failure().message.c_str());
        return kUsageError;
    }
    settings.fast = false;

    pc::MachineConfig config;
    config.clock = pc::ClockMode::Real;
    // What the other side wrote while this process was not running is taken in at the times
    // it came, as on a wire: a modem that lost that time would fall ever further behind the
    // line on a busy host, and its answers behind the program's time-outs.
    config.realLag = 5 * pc::kPicosPerSecond;
    pc::Machine machine(config, std::make_unique<pc::CapturedConsole>(),
                        std::make_unique<host::HostRealTime>());
    pc::SerialLine line(machine);

    std::unique_ptr<host::PtyPair> pty;
    std::unique_ptr<host::TtyDevice> device;
    std::unique_ptr<host::LineBridge> hostSide;
    std::string served;
    if (ttyPath.empty()) {
        host::Result<std::unique_ptr<host::PtyPair>> made = host::PtyPair::create(autobaudRate);
        if (!made) {
            std::fprintf(stderr, "fwx-modem: %s\n", made.failure().message.c_str());
            return 1;
        }
        pty = made.take();
        hostSide = std::make_unique<PtyHostSide>(machine, line, pty->masterFd());
        // Everything the other side wrote is taken at once: bytes left in the kernel would
        // count as sent after an XOFF that they preceded.
        hostSide->setReadLimit(65536);
        served = pty->slavePath();
    } else {
        host::Result<std::unique_ptr<host::TtyDevice>> opened =
            host::TtyDevice::open(ttyPath, autobaudRate);
        if (!opened) {
            std::fprintf(stderr, "fwx-modem: %s\n", opened.failure().message.c_str());
            return 1;
        }
        device = opened.take();
        device->setModemLines(true, true);
        hostSide = std::make_unique<TtyHostSide>(machine, line, *device);
        served = ttyPath;
    }
    modem::LineModem modemSide(machine, line, settings, modem::embeddedLoader(),
                               modem::embeddedModemCode());
    if (device) {
        host::TtyDevice* tty = device.get();
        modemSide.onRate([tty, autobaudRate](int32_t rate, bool autobaud) {
            tty->setSpeed(autobaud ? autobaudRate : rate);
        });
    }
    modemSide.measureStreams();
    line.connect(hostSide.get(), &modemSide);

    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    std::printf("fwx-modem: serving %s\n", served.c_str());
    std::fflush(stdout);
    servedMachine = &machine;
    servedSide = hostSide.get();
    machine.run(serve, {"fwx-modem"});
    servedSide = nullptr;
    servedMachine = nullptr;

    int code = 0;
    if (wantReport) {
        if (const std::string failed = writeReport(reportPath, modemSide, *hostSide);
            !failed.empty()) {
            std::fprintf(stderr, "fwx-modem: %s\n", failed.c_str());
            code = 1;
        }
    }
    if (wantFlash) {
        if (const std::string failed = writeFlash(flashPath, modemSide); !failed.empty()) {
            std::fprintf(stderr, "fwx-modem: %s\n", failed.c_str());
            code = 1;
        }
    }
    return code;
}
