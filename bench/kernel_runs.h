// bench_realtime --kernel: downloads of the short payload by fwx in a Linux guest under QEMU,
// through the kernel's 8250 driver and through ftdi_sio (tests/kernel_drivers/kernel_guest.h),
// against the standalone modem on the host pty at each device's far side: how busy each stream
// keeps the line and how many bytes reach the modem after its XOFF, beside the same runs over a
// pty with no driver below it. One guest per driver, its runs one after the other.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel_drivers/kernel_guest.h"
#include "support/standalone_modem.h"

namespace bench {

struct KernelRun {
    int exitCode = -1;
    double stage1Busy = -1;
    double stage2Busy = -1;
    double stage2Seconds = -1;
    double xoffs = -1;
    double mostAfterXoff = -1;
};

// What the modem's report says of a run that ended with `exitCode`.
inline KernelRun kernelFigures(int exitCode, const std::string& report) {
    KernelRun run;
    run.exitCode = exitCode;
    run.stage1Busy = hostrun::reportNumber(report, "stage 1 line busy");
    run.stage2Busy = hostrun::reportNumber(report, "stage 2 line busy");
    run.stage2Seconds = hostrun::reportNumber(report, "stage 2 stream seconds");
    run.xoffs = hostrun::reportNumber(report, "xoffs sent");
    run.mostAfterXoff = hostrun::reportNumber(report, "most bytes after xoff");
    return run;
}

// Erase, verify and restart take little time, so each run is mostly its two streams.
inline const std::string kKernelQuickModem =
    "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

// One download in `guest` through the 8250 or, `usb`, through an adapter plugged for it.
inline KernelRun kernelDownload(kernelguest::KernelGuest& guest, bool usb,
                                const std::string& modemOptions, int32_t rate, int number) {
    const std::string name = (usb ? "ftdi-" : "uart-") + std::to_string(number);
    hostrun::StandaloneModem modem(kKernelQuickModem + modemOptions, name, hostrun::Payload::Short);
    if (modem.pty.empty() || !(usb ? guest.plugUsb(modem.pty) : guest.wireUart(modem.pty))) {
        return {};
    }
    const kernelguest::GuestRun run = guest.run(name, usb ? kernelguest::kUsb : kernelguest::kUart,
                                                {"/q", "/b=" + std::to_string(rate)});
    const KernelRun figures = kernelFigures(run.finished ? run.exitCode : -1, modem.stop());
    if (usb) {
        guest.pullUsb();
    }
    return figures;
}

// The same over a pty: fwx on the host, no driver below it.
inline KernelRun ptyDownload(const std::string& modemOptions, int32_t rate, int number) {
    hostrun::StandaloneModem modem(kKernelQuickModem + modemOptions,
                                   "pty-" + std::to_string(number), hostrun::Payload::Short);
    if (modem.pty.empty()) {
        return {};
    }
    fwxtest::ChildProcess fwx(fwxtest::Command(hostrun::fwxPath(hostrun::Payload::Short),
                                               {"/q", "/b=" + std::to_string(rate)})
                                  .name("fwx")
                                  .set("FWX_COM2", modem.pty)
                                  .set("FWX_ALLOW_TEST_IMAGE", "1")
                                  .file(STDIN_FILENO, "/dev/null")
                                  .file(STDOUT_FILENO, "/dev/null")
                                  .file(STDERR_FILENO, "/dev/null"));
    const fwxtest::Ending ending = fwx.wait();
    return kernelFigures(ending.code(), modem.stop());
}

inline void printKernelRuns(const char* title, const std::vector<KernelRun>& runs, bool paced) {
    std::printf("%s\n", title);
    std::printf("  run  exit  stage1 busy %%  stage2 busy %%  stage2 s  xoffs  most after xoff\n");
    double worstBusy = 100;
    double mostAfter = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const KernelRun& run = runs[i];
        worstBusy = std::min(worstBusy, std::min(run.stage1Busy, run.stage2Busy));
        mostAfter = std::max(mostAfter, run.mostAfterXoff);
        std::printf("  %3zu  %4d  %13.2f  %13.2f  %8.2f  %5.0f  %15.0f\n", i + 1, run.exitCode,
                    run.stage1Busy, run.stage2Busy, run.stage2Seconds, run.xoffs,
                    run.mostAfterXoff);
    }
    if (paced) {
        std::printf("  most bytes after an XOFF %.0f (the modem has room for 512)\n\n", mostAfter);
    } else {
        std::printf("  line busy at worst %.2f%%\n\n", worstBusy);
    }
}

// Each scenario `repeats` times: over a pty, through the 8250, through ftdi_sio.
inline int kernelScenarios(int repeats = 3) {
    struct Scenario {
        const char* title;
        std::string options;
        int32_t rate;
        bool paced;
    };
    const Scenario scenarios[] = {
        {"at 115,200 bit/s", "", 115200, false},
        {"at 57,600 bit/s", "", 57600, false},
        {"against a flash of 4,000 bytes a second (XOFF all through the modem code)",
         ",flashrate=4000", 115200, true},
    };
    std::vector<std::vector<KernelRun>> uart(std::size(scenarios));
    std::vector<std::vector<KernelRun>> usb(std::size(scenarios));
    for (const bool overUsb : {false, true}) {
        kernelguest::KernelGuest guest(overUsb ? "bench-ftdi" : "bench-8250");
        if (!guest.boot()) {
            std::fprintf(stderr, "bench_realtime: the guest did not boot\n%s", guest.log().c_str());
            return 1;
        }
        int number = 0;
        for (size_t s = 0; s < std::size(scenarios); ++s) {
            for (int i = 0; i < repeats; ++i) {
                (overUsb ? usb : uart)[s].push_back(kernelDownload(
                    guest, overUsb, scenarios[s].options, scenarios[s].rate, ++number));
            }
        }
        guest.powerOff();
    }
    int number = 0;
    for (size_t s = 0; s < std::size(scenarios); ++s) {
        std::vector<KernelRun> pty;
        for (int i = 0; i < repeats; ++i) {
            pty.push_back(ptyDownload(scenarios[s].options, scenarios[s].rate, ++number));
        }
        const std::string title = std::string("The short payload ") + scenarios[s].title;
        printKernelRuns((title + ", over a pty on the host").c_str(), pty, scenarios[s].paced);
        printKernelRuns((title + ", through the 8250 driver in the guest").c_str(), uart[s],
                        scenarios[s].paced);
        printKernelRuns((title + ", through ftdi_sio in the guest").c_str(), usb[s],
                        scenarios[s].paced);
    }
    return 0;
}

}  // namespace bench
