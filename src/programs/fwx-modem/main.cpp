// fwx-modem: the simulated modem in download mode as a program of its own, serving a host
// tty in real time. Without --tty it makes a pty pair and prints the path of its slave side,
// which is what FWX_COMn of the run under test names.
//
// The modem sits on a line of the PC model, as the built-in simulator does; the other end of
// that line is the tty. On a pty it follows the speed the other side set on it, so a
// character sent at another rate than the modem listens at arrives as garbage, as on a wire.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "images/images.h"
#include "machines/host/line_bridge.h"
#include "machines/host/posix/pty_pair.h"
#include "machines/host/posix/real_time.h"
#include "machines/host/posix/served_line.h"
#include "machines/host/posix/standard_streams.h"
#include "machines/host/posix/tty_device.h"
#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "modem/line_modem.h"
#include "modem_options.h"
#include "output_files.h"
#include "serving.h"

int main(int argc, char** argv) {
    host::reserveStandardStreams();
    host::ignoreWriteSignals();
    modem::ModemOptions options;
    if (const std::optional<int> answered = modem::parseModemOptions(argc, argv, options)) {
        return *answered;
    }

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
    if (options.ttyPath.empty()) {
        host::Result<std::unique_ptr<host::PtyPair>> made =
            host::PtyPair::create(options.autobaudRate);
        if (!made) {
            std::fprintf(stderr, "fwx-modem: %s\n", made.failure().message.c_str());
            return 1;
        }
        pty = made.take();
        hostSide = std::make_unique<host::PtyHostSide>(machine, line, pty->masterFd());
        // Everything the other side wrote is taken at once: bytes left in the kernel would
        // count as sent after an XOFF that they preceded.
        hostSide->setReadLimit(65536);
        served = pty->slavePath();
    } else {
        host::Result<std::unique_ptr<host::TtyDevice>> opened =
            host::TtyDevice::open(options.ttyPath, options.autobaudRate);
        if (!opened) {
            std::fprintf(stderr, "fwx-modem: %s\n", opened.failure().message.c_str());
            return 1;
        }
        device = opened.take();
        device->setModemLines(true, true);
        hostSide = std::make_unique<host::TtyHostSide>(machine, line, *device);
        served = options.ttyPath;
    }
    modem::LineModem modemSide(machine, line, options.settings, modem::embeddedLoader(),
                               modem::embeddedModemCode());
    if (device) {
        host::TtyDevice* tty = device.get();
        modemSide.onRate([tty, autobaudRate = options.autobaudRate](int32_t rate, bool autobaud) {
            tty->setSpeed(autobaud ? autobaudRate : rate);
        });
    }
    modemSide.measureStreams();
    line.connect(hostSide.get(), &modemSide);

    modem::serveUntilStopped(machine, *hostSide, served);

    int code = 0;
    if (options.wantReport) {
        if (const std::string failed = writeReport(*options.reportFile, modemSide, *hostSide);
            !failed.empty()) {
            std::fprintf(stderr, "fwx-modem: %s\n", failed.c_str());
            code = 1;
        }
    }
    if (options.wantFlash) {
        if (const std::string failed = writeFlash(*options.flashFile, modemSide); !failed.empty()) {
            std::fprintf(stderr, "fwx-modem: %s\n", failed.c_str());
            code = 1;
        }
    }
    return code;
}
