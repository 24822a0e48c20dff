// A Linux guest under QEMU's emulation (TCG) running the distribution's kernel and an initramfs
// that carries this build's fwx (of the short payload), for runs of fwx against the kernel's
// own serial drivers: the 8250 driver on QEMU's 16550 (the guest's /dev/ttyS1) and ftdi_sio on
// QEMU's USB serial adapter behind an xHCI controller (/dev/ttyUSB0). Each device's far side
// is a host pty that a standalone modem serves; QEMU sets the rates the guest sets on it.
//
// The guest takes shell commands on its console (ttyS0, QEMU's standard streams) and answers
// in lines beginning with '@' (tests/kernel_drivers/guest_init.sh); the devices are wired and
// plugged through QMP. Everything the guest and QEMU said is kept for a failure's message.
// Without GoogleTest, so that the benchmark can use it too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machines/qemu/qmp_client.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace kernelguest {

// The guest's names of the two devices.
inline const std::string kUart = "/dev/ttyS1";
inline const std::string kUsb = "/dev/ttyUSB0";

// What one run of fwx in the guest did.
struct GuestRun {
    bool finished = false;  // false when the run did not end within its time
    int exitCode = -1;
    std::string out;      // standard output
    std::string err;      // standard error
    std::string summary;  // the --summary file
    // The FTDI latency timer of each USB serial device, looked at every 0.2 s while fwx ran.
    std::vector<int> latencies;
    double seconds = 0;  // as the host saw it, from the command to the exit status
};

class KernelGuest {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts QEMU (nothing wired to the 8250 yet, no USB adapter plugged); boot() waits for
    // the guest. `tag` names the scratch folder.
    explicit KernelGuest(const std::string& tag);
    ~KernelGuest();
    KernelGuest(const KernelGuest&) = delete;
    KernelGuest& operator=(const KernelGuest&) = delete;

    // Waits for the guest to take commands; false when it did not within `seconds`.
    bool boot(double seconds = 180);

    // Wires the 8250's far side to the host tty `path` (in place of what it was wired to).
    bool wireUart(const std::string& path);
    // Plugs a USB serial adapter whose far side is the host tty `path` and waits for the
    // guest's /dev/ttyUSB0; one adapter at a time.
    bool plugUsb(const std::string& path);
    // Pulls the adapter out (QMP device_del), as a cable pulled: returns once QEMU has
    // removed it, with `waitForGuest` once the guest's device is gone too.
    bool pullUsb(bool waitForGuest = true);

    // Starts fwx in the guest with COM2 on `device` and `arguments` (and --summary);
    // finish() waits for its end. One run at a time.
    void start(const std::string& name, const std::string& device,
               const std::vector<std::string>& arguments);
    // Waits until the running fwx has written a line of standard error holding `text`.
    bool waitForError(const std::string& text, double seconds = 120);
    GuestRun finish(double seconds = 240);
    GuestRun run(const std::string& name, const std::string& device,
                 const std::vector<std::string>& arguments, double seconds = 240) {
        start(name, device, arguments);
        return finish(seconds);
    }

    // What a shell command in the guest printed (standard output and error), empty when
    // it did not answer within `seconds`.
    std::string shell(const std::string& command, double seconds = 30);

    // Powers the guest off and waits for QEMU to end.
    void powerOff();

    // What the guest's console and QEMU said, for a failure's message.
    std::string log() const;

  private:
    // Waits for a console line for which `wanted` is true (looking at each line once);
    // false when none came within `seconds` or the console closed.
    bool waitLine(const std::function<bool(const std::string&)>& wanted, double seconds);
    // Reads what the console has, waiting up to `limit`; false once it is closed.
    bool readConsole(Clock::duration limit);
    void send(const std::string& line);
    // Takes a console line of the run under way into current_; true at its exit status.
    bool take(const std::string& line);
    // Runs a QMP command (its "execute" and "arguments" as JSON text) and returns its
    // reply line, empty on no reply; events that came meanwhile are kept.
    std::string qmp(const std::string& execute, const std::string& arguments, double seconds = 30);
    bool waitForEvent(const std::string& event, const std::string& device, double seconds);
    bool receiveQmp(Clock::duration limit);

    fwxtest::ScratchFolder folder_;
    host::UniqueFd toGuest_;
    host::UniqueFd fromGuest_;
    std::unique_ptr<fwxtest::ChildProcess> qemu_;
    fwxqemu::QmpClient qmp_;
    std::string partial_;
    std::vector<std::string> lines_;  // console lines not yet looked at
    std::string consoleLog_;
    std::vector<std::string> qmpLines_;
    int qmpCommands_ = 0;
    int adapters_ = 0;
    bool plugged_ = false;
    std::string running_;  // the name of the run under way
    Clock::time_point runStarted_;
    GuestRun current_;
};

}  // namespace kernelguest
