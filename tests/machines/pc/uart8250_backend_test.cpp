/*
 * Checks the hook through which the UART tells a host-side backend about guest register accesses
 * and takes modem input levels back. Each test drives the ports through a LinkRig inside rig.run()
 * and checks afterwards what the backend recorded or what the guest read. Where a backend is used,
 * it is attached before the run and detached after it, since it is a local that is destroyed
 * before the rig.
 */
#include "machines/pc/uart8250_backend.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/link_rig.h"

namespace {

using uart::Register;

// A backend that records what the UART tells it.
struct RecordingBackend : pc::UartBackend {
    // The answer given to firstAccess(); false makes the UART behave as if no chip were fitted.
    bool available = true;
    int firstAccesses = 0;
    std::vector<std::pair<uint16_t, uint8_t>> lineSettings;  // divisor, LCR
    std::vector<uint8_t> modemControls;

    bool firstAccess() override {
        ++firstAccesses;
        return available;
    }
    void lineSettingsChanged(uint16_t divisor, uint8_t lcr) override {
        lineSettings.emplace_back(divisor, lcr);
    }
    void modemControlChanged(uint8_t mcr) override { modemControls.push_back(mcr); }
};

TEST(Uart8250Backend, hears_the_first_access_once_and_each_line_setting_and_mcr_write) {
    LinkRig rig;
    RecordingBackend backend;
    rig.uart().attachBackend(&backend);
    // Starts at -1 so that the 0 expected below can only come from the sample taken inside the
    // run, which shows that attaching alone does not count as an access.
    int firstAccessesBeforeRun = -1;
    rig.run([&] {
        firstAccessesBeforeRun = backend.firstAccesses;
        rig.in(Register::LineStatus);
        rig.out(Register::LineControl, uart::lcr::kDlab | uart::lcr::k8N1);
        rig.out(Register::Data, 6);
        rig.out(Register::InterruptEnable, 0);
        rig.out(Register::LineControl, uart::lcr::k8N1);
        rig.out(Register::ModemControl, uart::mcr::kDtr | uart::mcr::kRts | uart::mcr::kOut2);
        rig.out(Register::Scratch, 0x5A);
    });
    rig.uart().attachBackend(nullptr);

    EXPECT_EQ(firstAccessesBeforeRun, 0);
    EXPECT_EQ(backend.firstAccesses, 1);
    const uint8_t latching = uart::lcr::kDlab | uart::lcr::k8N1;
    // Every write to LCR or to either half of the latch is reported, even when nothing changes:
    // DLAB set gives {0, latching}, the low byte 6 gives {6, latching}, the high byte 0 repeats
    // it, and clearing DLAB gives {6, k8N1}. The later scratch write adds nothing.
    EXPECT_EQ(backend.lineSettings,
              (std::vector<std::pair<uint16_t, uint8_t>>{
                  {0, latching}, {6, latching}, {6, latching}, {6, uart::lcr::k8N1}}));
    // DTR, RTS and OUT2 are 0x01, 0x02 and 0x08, together 0x0B.
    EXPECT_EQ(backend.modemControls, (std::vector<uint8_t>{0x0B}));
}

TEST(Uart8250Backend, a_backend_that_cannot_be_had_leaves_a_missing_uart) {
    LinkRig rig;
    RecordingBackend backend;
    backend.available = false;
    rig.uart().attachBackend(&backend);
    uint8_t scratch = 0;
    uint8_t status = 0;
    rig.run([&] {
        rig.out(Register::ModemControl, uart::mcr::kDtr);
        rig.out(Register::Scratch, 0x5A);
        scratch = rig.in(Register::Scratch);
        status = rig.in(Register::LineStatus);
    });
    rig.uart().attachBackend(nullptr);

    // Four accesses ask only once: the refusal is remembered, reads then give 0xFF and writes are
    // dropped.
    EXPECT_EQ(backend.firstAccesses, 1);
    EXPECT_EQ(scratch, 0xFF);
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(rig.uart().mcr(), 0) << "a write reached a missing UART";
    EXPECT_TRUE(backend.modemControls.empty());
}

TEST(Uart8250Backend, modem_inputs_fed_back_show_in_msr_with_their_deltas) {
    LinkRig rig;
    uint8_t raised = 0;
    uint8_t quiet = 0;
    uint8_t ringEnded = 0;
    rig.run([&] {
        rig.uart().setModemInputs(uart::msr::kCts | uart::msr::kDsr | uart::msr::kRi);
        raised = rig.in(Register::ModemStatus);
        // The first read cleared the delta bits, so this one shows the levels alone.
        quiet = rig.in(Register::ModemStatus);
        // RI falls and DCD rises while CTS and DSR stay high, so those two must show no new delta.
        rig.uart().setModemInputs(uart::msr::kCts | uart::msr::kDsr | uart::msr::kDcd);
        ringEnded = rig.in(Register::ModemStatus);
    });
    // RI reports only its trailing edge; CTS, DSR and DCD every change.
    EXPECT_EQ(raised, uart::msr::kCts | uart::msr::kDsr | uart::msr::kRi | uart::msr::kDeltaCts |
                          uart::msr::kDeltaDsr);
    EXPECT_EQ(quiet, uart::msr::kCts | uart::msr::kDsr | uart::msr::kRi);
    EXPECT_EQ(ringEnded, uart::msr::kCts | uart::msr::kDsr | uart::msr::kDcd |
                             uart::msr::kTrailingEdgeRi | uart::msr::kDeltaDcd);
}

}  // namespace
