// fwx against the kernel's own serial drivers, in a Linux guest under QEMU: the 8250 driver on
// QEMU's 16550 and ftdi_sio on QEMU's USB serial adapter, each with the standalone modem on the
// host pty at the device's far side. A guest boots in seconds under emulation, so each driver
// has one guest that runs its cases in turn, and the two guests run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kernel_drivers/kernel_guest.h"
#include "support/standalone_modem.h"

namespace {

using Json = nlohmann::json;
using kernelguest::GuestRun;
using kernelguest::KernelGuest;

// Erase, verify and restart take little time, so each stage is mostly its stream.
const std::string kQuick = "erasetime=100,verifytime=50,restartdelay=100,bootdelay=100";

const std::string kDownloaded =
    "  Looking for modem...\n"
    "  Waiting for modem to reset...\n"
    "  Looking for modem...\n"
    "  Modem reports successful download!\n";

// The short payload's modem code.
constexpr double kModemCodeBytes = 23144;

// The modem's 2,048-byte buffer and XOFF at 1,536 leave 512 bytes after an XOFF, the bound
// of the pty runs under load.
constexpr double kModemHeadroom = 512;

struct Case {
    const char* name;
    std::string modemOptions;
    int32_t rate;
};

// A whole download at the line's pace, one at 57,600 bit/s (the modem listens at the rate
// the guest's driver had QEMU set on the pty: a rate that did not get through gives
// garbage), and one paced by the modem's XOFF all through its modem code (a flash of 4,000
// bytes a second against the line's 11,520).
const Case kCases[] = {
    {"download_at_115200", kQuick, 115200},
    {"download_at_57600", kQuick, 57600},
    {"xoff_paced_by_a_slow_flash", kQuick + ",flashrate=4000", 115200},
};

// The run's --summary as a JSON reader takes it; a parse error fails the test with the text.
Json summaryOf(const GuestRun& run) {
    try {
        return Json::parse(run.summary);
    } catch (const Json::parse_error& error) {
        ADD_FAILURE() << error.what() << "\n" << run.summary;
        return Json::object();
    }
}

// What each run must show, whatever the driver: the download's end, the modem's flash, a
// stream that took at least the line's time for its bytes, and as many bytes after an XOFF
// as the modem has room for.
void expectDownloaded(const Case& c, const GuestRun& run, const std::string& report,
                      const KernelGuest& guest) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run.finished) << guest.log();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, kDownloaded);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(report.find("stage 1 flash matched: yes"), std::string::npos) << report;
    EXPECT_NE(report.find("stage 2 flash matched: yes"), std::string::npos) << report;
    EXPECT_EQ(hostrun::reportNumber(report, "stage 2 stream bytes"), kModemCodeBytes) << report;
    EXPECT_GE(hostrun::reportNumber(report, "stage 2 stream seconds"),
              0.99 * kModemCodeBytes * 10 / c.rate)
        << report;
    const Json summary = summaryOf(run);
    EXPECT_EQ(summary["stages"][0]["rate"], c.rate) << run.summary;
    EXPECT_EQ(summary["stages"][1]["rate"], c.rate) << run.summary;
    EXPECT_TRUE(summary["hang_up"].is_null()) << run.summary;
    if (c.modemOptions.find("flashrate") != std::string::npos) {
        EXPECT_GE(hostrun::reportNumber(report, "xoffs sent"), 5) << report;
    }
    EXPECT_LE(hostrun::reportNumber(report, "most bytes after xoff"), kModemHeadroom) << report;
}

std::vector<std::string> switches(int32_t rate) {
    return {"/q", "/b=" + std::to_string(rate)};
}

TEST(KernelDrivers, the_8250_driver_downloads_at_both_rates_and_under_xoff) {
    KernelGuest guest("8250");
    ASSERT_TRUE(guest.boot()) << guest.log();
    for (const Case& c : kCases) {
        hostrun::StandaloneModem modem(c.modemOptions, std::string("8250-") + c.name,
                                       hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        ASSERT_TRUE(guest.wireUart(modem.pty)) << guest.log();
        const GuestRun run = guest.run(c.name, kernelguest::kUart, switches(c.rate));
        expectDownloaded(c, run, modem.stop(), guest);
    }
    guest.powerOff();
}

// Lines of standard error that are not --progress lines.
std::string withoutProgress(const std::string& err) {
    std::string kept;
    size_t start = 0;
    for (size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = err.substr(start, end + 1 - start);
        if (line.rfind("fwx: loader: ", 0) != 0 && line.rfind("fwx: modem code: ", 0) != 0) {
            kept += line;
        }
    }
    return kept;
}

TEST(KernelDrivers, ftdi_sio_downloads_with_low_latency_and_an_adapter_pulled_is_one_hang_up) {
    KernelGuest guest("ftdi");
    ASSERT_TRUE(guest.boot()) << guest.log();
    // The latency timer as the driver has it while nobody holds the port.
    std::string idleLatency;
    for (const Case& c : kCases) {
        hostrun::StandaloneModem modem(c.modemOptions, std::string("ftdi-") + c.name,
                                       hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        ASSERT_TRUE(guest.plugUsb(modem.pty)) << guest.log();
        const std::string timer = "cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
        idleLatency = guest.shell(timer);
        const GuestRun run = guest.run(c.name, kernelguest::kUsb, switches(c.rate));
        // fwx asks for low latency, which ftdi_sio gives as a timer of 1 ms, and puts the
        // port's flags back at the end. (Looked at before the modem stops: QEMU takes the
        // adapter off the bus when its far side closes.)
        // (The first and last looks may fall before fwx opened the port or after it closed it.)
        EXPECT_NE(std::find(run.latencies.begin(), run.latencies.end(), 1), run.latencies.end())
            << c.name;
        EXPECT_EQ(guest.shell(timer), idleLatency) << c.name;
        expectDownloaded(c, run, modem.stop(), guest);
        ASSERT_TRUE(guest.pullUsb()) << guest.log();
    }
    EXPECT_NE(idleLatency, "1\n");

    // The adapter pulled in the middle of the modem code (a slow flash makes the stream last)
    // is one line naming the device and a modem that stopped responding; put back, it takes
    // the next download.
    {
        hostrun::StandaloneModem modem(kQuick + ",flashrate=2000", "ftdi-pulled",
                                       hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        ASSERT_TRUE(guest.plugUsb(modem.pty)) << guest.log();
        guest.start("pulled", kernelguest::kUsb, {"/q", "/b=115200", "--progress"});
        ASSERT_TRUE(guest.waitForError("fwx: modem code: 30%")) << guest.log();
        ASSERT_TRUE(guest.pullUsb(false)) << guest.log();
        const GuestRun run = guest.finish();
        const std::string report = modem.stop();
        ASSERT_TRUE(run.finished) << guest.log();
        EXPECT_EQ(run.exitCode, 13) << run.err;
        // One line, naming the step that found the adapter gone: ftdi_sio ends the reads
        // ("reading: end of file").
        const std::string said = withoutProgress(run.err);
        EXPECT_EQ(said.rfind("fwx: /dev/ttyUSB0: the far end hung up (", 0), 0u) << run.err;
        const std::string end = "); what is sent from now on is lost\n";
        EXPECT_TRUE(said.size() > end.size() &&
                    said.compare(said.size() - end.size(), end.size(), end) == 0)
            << run.err;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << run.err;
        EXPECT_NE(report.find("stage 1 flash matched: yes"), std::string::npos) << report;
        const double received = hostrun::reportNumber(report, "stage 2 stream bytes");
        EXPECT_LT(received, kModemCodeBytes) << report;
        // The summary has the hang-up beside what the program sent (the rest of the modem
        // code into nothing, or less, held by an XOFF that no XON followed): the stage, and no
        // fewer bytes handed to the adapter than reached the modem, and most of the 30%
        // --progress had said before the pull. (--progress counts what has left fwx's UART;
        // the adapter takes it a little later, much later in a guest that waits for a core,
        // and what it had not taken when it went is not handed: a tenth of the stream, some
        // 200 ms of line, is left for that.)
        const Json summary = summaryOf(run);
        const Json& hangUp = summary["hang_up"];
        ASSERT_TRUE(hangUp.is_object()) << run.summary;
        EXPECT_EQ(hangUp["stage"], "modem code") << run.summary;
        EXPECT_EQ(hangUp["cause"].get<std::string>().rfind("hung up (", 0), 0u) << run.summary;
        const double handed = hangUp["bytes_handed"].get<double>();
        EXPECT_GE(handed, received) << run.summary << report;
        EXPECT_GE(handed, 0.2 * kModemCodeBytes) << run.summary;
        EXPECT_LT(handed, kModemCodeBytes) << run.summary;
        EXPECT_LE(handed, summary["stages"][1]["bytes"].get<double>()) << run.summary;
        ASSERT_TRUE(guest.shell("absent " + kernelguest::kUsb + " 60") ==
                    "@device " + kernelguest::kUsb + " absent")
            << guest.log();
    }
    {
        const Case again{"put_back", kQuick, 115200};
        hostrun::StandaloneModem modem(again.modemOptions, "ftdi-put-back",
                                       hostrun::Payload::Short);
        ASSERT_FALSE(modem.pty.empty());
        ASSERT_TRUE(guest.plugUsb(modem.pty)) << guest.log();
        const GuestRun run = guest.run(again.name, kernelguest::kUsb, switches(again.rate));
        expectDownloaded(again, run, modem.stop(), guest);
    }
    guest.powerOff();
}

}  // namespace
