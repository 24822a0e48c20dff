/*
 * Checks the serial link driver against simulated hardware by running link calls inside a rig and
 * looking at the UART, the 8259 interrupt mask, the interrupt vectors and the interrupt flag. One
 * group of tests puts a recorder between the program and the two devices and compares the port
 * accesses one by one; the others read device state or count bytes and handler entries. Settings
 * that linkOpen is to use are put in the rig before its run starts. Code in the run lambda acts as
 * the program, and device state that must outlast the link is checked after the run.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "seriallink/link.h"
#include "seriallink/link_state.h"
#include "support/case_name.h"
#include "support/link_rig.h"

namespace {

using uart::Register;

void foundHandler() {}

// One access on the bus as the program made it.
struct BusAccess {
    uint16_t port;
    char kind;      // 'R' or 'W'
    uint8_t value;  // the value written; 0 for reads
    // Whole vectors are compared through this, so a test fails on a missing, extra or reordered
    // access as well as on a wrong value.
    bool operator==(const BusAccess&) const = default;
};

// GoogleTest prints a failed comparison with this: writing 0x0B to port 0x2FC shows as W2fc=b. The
// cast to int matters, since a uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& os, const BusAccess& a) {
    return os << a.kind << std::hex << a.port << "=" << int(a.value) << std::dec;
}

// Records the accesses to the UART and the 8259, with the interrupt flag and the UART's and
// tick's vectors at each, on their way to the real devices.
class BusRecorder {
  public:
    // Each real device is unmapped before its tap takes over the same ports, 0x20 and 0x21 in the
    // case of the 8259. The taps keep references to this recorder and to the rig's devices, so the
    // recorder must be declared after the rig and destroyed before it.
    BusRecorder(LinkRig& rig, uint8_t uartVector)
        : rig_(rig),
          uartVector_(uartVector),
          uart_(*this, rig.base, rig.uart()),
          pic_(*this, 0x20, rig.machine.pic()) {
        rig_.machine.unmapPorts(&rig_.uart());
        rig_.machine.unmapPorts(&rig_.machine.pic());
        rig_.machine.mapPorts(rig_.base, uart::kRegisterCount, &uart_);
        rig_.machine.mapPorts(0x20, 2, &pic_);
    }
    // Puts the real devices back on their ports, so the machine holds no pointer to a tap that is
    // gone.
    ~BusRecorder() {
        rig_.machine.unmapPorts(&uart_);
        rig_.machine.unmapPorts(&pic_);
        rig_.machine.mapPorts(0x20, 2, &rig_.machine.pic());
        rig_.machine.mapPorts(rig_.base, uart::kRegisterCount, &rig_.uart());
    }
    BusRecorder(const BusRecorder&) = delete;
    BusRecorder& operator=(const BusRecorder&) = delete;

    std::vector<BusAccess> accesses;
    // Both flags start true and can only fall until the next clear(). With no access recorded they
    // stay true, so they mean something only beside a check of the recorded list.
    bool everyAccessWithInterruptsOff = true;
    bool handlersInPlaceAtEveryUartAccess = true;

    void clear() {
        accesses.clear();
        everyAccessWithInterruptsOff = true;
        handlersInPlaceAtEveryUartAccess = true;
    }

  private:
    // Stands in for one device on the bus. Offsets count from the base, so offset 1 at base 0x20
    // is recorded as port 0x21, and a base other than 0x20 marks the UART.
    struct Tap : pc::PortDevice {
        Tap(BusRecorder& r, uint16_t b, pc::PortDevice& d) : recorder(r), base(b), device(d) {}
        uint8_t portRead(uint16_t offset) override {
            // Noted before the access is passed on, so the interrupt flag and vectors are those
            // the device is about to be accessed under. The value read is not known yet, hence the
            // 0.
            recorder.note({static_cast<uint16_t>(base + offset), 'R', 0}, base != 0x20);
            return device.portRead(offset);
        }
        void portWrite(uint16_t offset, uint8_t value) override {
            recorder.note({static_cast<uint16_t>(base + offset), 'W', value}, base != 0x20);
            device.portWrite(offset, value);
        }
        BusRecorder& recorder;
        uint16_t base;
        pc::PortDevice& device;
    };

    void note(const BusAccess& a, bool isUart) {
        accesses.push_back(a);
        if (rig_.machine.interruptFlag()) {
            everyAccessWithInterruptsOff = false;
        }
        // Both handlers must already be installed at a UART access. Accesses to the 8259 are left
        // out of this check but still count for the interrupt flag.
        if (isUart && (rig_.machine.vector(uartVector_) != &linkIsr ||
                       rig_.machine.vector(0x1C) != &tickHook)) {
            handlersInPlaceAtEveryUartAccess = false;
        }
    }

    LinkRig& rig_;
    uint8_t uartVector_;
    Tap uart_;
    Tap pic_;
};

TEST(UartDriver, open_apply_and_close_touch_the_registers_in_their_exact_order) {
    LinkRig rig;  // COM2: 0x2F8, IRQ 3, divisor 2
    BusRecorder bus(rig, 0x0B);
    std::vector<BusAccess> opened;
    bool openUnderCli = false;
    bool openAfterHandlers = false;
    std::vector<BusAccess> applied;
    std::vector<BusAccess> closed;
    bool closeUnderCli = false;
    rig.run([&] {
        bus.clear();
        linkOpen();
        // Copied out at once, because the next clear() empties the list for the following phase.
        opened = bus.accesses;
        openUnderCli = bus.everyAccessWithInterruptsOff;
        openAfterHandlers = bus.handlersInPlaceAtEveryUartAccess;

        // Changed while the link is open, so only linkApplyDivisor can bring it to the UART: 12
        // goes out as low byte 12 and high byte 0.
        LinkSettings.divisor = 12;
        bus.clear();
        linkApplyDivisor();
        applied = bus.accesses;

        bus.clear();
        linkClose();
        closed = bus.accesses;
        closeUnderCli = bus.everyAccessWithInterruptsOff;
    });
    // Has to be constexpr: the masked value below is an int inside braces, and it converts to
    // uint8_t there only as a constant that fits. 0xB8 with bit 3 cleared is 0xB0, which opens IRQ
    // 3.
    constexpr uint8_t maskFound = 0xB8;  // as DOS leaves it
    EXPECT_EQ(opened, (std::vector<BusAccess>{
                          {0x2F8, 'R', 0},
                          {0x2F9, 'W', 0x03},
                          {0x2F9, 'R', 0},
                          {0x2FA, 'R', 0},
                          {0x2FA, 'W', 0x00},
                          {0x2FB, 'R', 0},
                          {0x2FB, 'W', 0x80},
                          {0x2F8, 'W', 2},
                          {0x2F9, 'W', 0},
                          {0x2FB, 'W', 0x00},
                          {0x2FB, 'W', 0x03},
                          {0x2FC, 'W', 0x0B},
                          {0x2FC, 'R', 0},
                          {0x2FD, 'R', 0},
                          {0x2FE, 'R', 0},
                          {0x21, 'R', 0},
                          {0x21, 'W', maskFound & ~0x08},
                          {0x20, 'W', 0x20},
                      }));
    EXPECT_TRUE(openUnderCli);
    EXPECT_TRUE(openAfterHandlers);
    // The line control value read here is the 0x03 that open wrote. It goes back with the latch
    // bit added, 0x83, and is then restored to 0x03.
    EXPECT_EQ(applied, (std::vector<BusAccess>{{0x2FB, 'R', 0},
                                               {0x2FB, 'W', 0x83},
                                               {0x2F8, 'W', 12},
                                               {0x2F9, 'W', 0},
                                               {0x2FB, 'W', 0x03}}));
    EXPECT_EQ(closed,
              (std::vector<BusAccess>{{0x21, 'R', 0}, {0x21, 'W', maskFound}, {0x20, 'W', 0x20}}));
    EXPECT_TRUE(closeUnderCli);
}

TEST(UartDriver, open_writes_dlm_as_zero_over_whatever_the_latch_held) {
    LinkRig rig;
    rig.settings.divisor = 1;
    rig.run([&] {
        // Loads the latch with 0x1234 by hand. Were the high byte left alone, opening with divisor
        // 1 would give 0x1201, which is 4609.
        rig.out(Register::LineControl, uart::lcr::kDlab);
        rig.out(Register::Data, 0x34);
        rig.out(Register::InterruptEnable, 0x12);  // DLM under DLAB
        rig.out(Register::LineControl, uart::lcr::k8N1);
        linkOpen();
        linkClose();
    });
    EXPECT_EQ(rig.uart().divisor(), 1);
    EXPECT_EQ(rig.uart().transmitterSetting().bitTime, pc::bitTime(1));
}

// What linkOpen finds: a handler of its own on the line's vector, and an interrupt enable that
// an earlier program left in the UART.
void leaveTracesOfAnEarlierProgram(LinkRig& rig) {
    interruptsDisable();
    vectorWrite(0x0B, foundHandler);
    interruptsEnable();
    // Reaches the interrupt enable register only while DLAB is clear; with it set, the same port
    // is the high byte of the divisor latch.
    rig.out(Register::InterruptEnable, 0x05);
}

TEST(UartDriver, open_takes_over_the_uart_line) {
    LinkRig rig;
    rig.run([&] {
        leaveTracesOfAnEarlierProgram(rig);
        const uint8_t maskFound = portRead(0x21);
        linkOpen();
        EXPECT_EQ(vectorRead(0x0B), &linkIsr);
        EXPECT_EQ(vectorRead(0x1C), &tickHook);
        EXPECT_EQ(portRead(0x21), maskFound & ~0x08);
        EXPECT_TRUE(rig.machine.interruptFlag());
        EXPECT_EQ(rig.uart().divisor(), 2);  // DLL 2, DLM 0
        linkClose();
    });
}

TEST(UartDriver, close_leaves_vectors_and_mask_as_found) {
    LinkRig rig;
    rig.run([&] {
        leaveTracesOfAnEarlierProgram(rig);
        const InterruptHandler tickFound = vectorRead(0x1C);
        const uint8_t maskFound = portRead(0x21);
        linkOpen();
        linkClose();
        EXPECT_EQ(vectorRead(0x0B), &foundHandler);
        EXPECT_EQ(vectorRead(0x1C), tickFound);
        EXPECT_EQ(portRead(0x21), maskFound);
        EXPECT_TRUE(rig.machine.interruptFlag());
    });
    // Closing writes no UART register: DTR and RTS stay asserted after the run.
    EXPECT_EQ(rig.uart().ier(), 0x03);
    EXPECT_EQ(rig.uart().lcr(), 0x03);
    EXPECT_EQ(rig.uart().mcr(), 0x0B);
    EXPECT_EQ(rig.uart().divisor(), 2);
}

// The vector is 8 plus the IRQ and the mask bit is 1 shifted left by it: IRQ 5 gives 0x0D and
// 0x20. They are written out in the table so that the test does not repeat the driver's
// arithmetic.
struct IrqCase {
    const char* name;
    uint8_t irq;
    uint8_t vector;
    uint8_t maskBit;
};

class UartDriverIrq : public testing::TestWithParam<IrqCase> {};

// The mask as DOS leaves it, 0xB8, has line 2 open and lines 3, 4, 5 and 7 masked; each
// comes back as it was.
TEST_P(UartDriverIrq, holds_vector_eight_plus_irq_only_while_open) {
    const IrqCase c = GetParam();
    LinkRig rig;
    rig.settings.irq = c.irq;
    rig.run([&] {
        const InterruptHandler found = vectorRead(c.vector);
        const uint8_t maskFound = portRead(0x21);
        linkOpen();
        EXPECT_EQ(vectorRead(c.vector), &linkIsr);
        // For IRQ 2 the bit is already clear, so the mask does not change here, and closing must
        // leave that line open instead of masking it.
        EXPECT_EQ(portRead(0x21), maskFound & ~c.maskBit);
        linkClose();
        EXPECT_EQ(vectorRead(c.vector), found);
        EXPECT_EQ(portRead(0x21), maskFound);
    });
}

INSTANTIATE_TEST_SUITE_P(UartDriver, UartDriverIrq,
                         testing::Values(IrqCase{"irq2", 2, 0x0A, 0x04},
                                         IrqCase{"irq3", 3, 0x0B, 0x08},
                                         IrqCase{"irq4", 4, 0x0C, 0x10},
                                         IrqCase{"irq5", 5, 0x0D, 0x20},
                                         IrqCase{"irq7", 7, 0x0F, 0x80}),
                         fwxtest::caseName);

class UartDriverDivisor : public testing::TestWithParam<uint8_t> {};

TEST_P(UartDriverDivisor, apply_divisor_touches_only_the_latch) {
    LinkRig rig;
    // Starts as true so that the check after the run passes only if the lambda stored a false.
    bool flagAfter = true;
    rig.run([&] {
        linkOpen();
        // Differs from the 0x03 that linkOpen writes, so a linkApplyDivisor that wrote a fixed
        // format instead of the one it found would be caught.
        rig.out(Register::LineControl, 0x1B);  // 8 data bits, even parity: a format to keep
        LinkSettings.divisor = GetParam();
        // Called with interrupts already off, linkApplyDivisor must return with them still off;
        // switching them on unconditionally would fail the test.
        interruptsDisable();
        linkApplyDivisor();
        flagAfter = rig.machine.interruptFlag();
        interruptsEnable();
        linkClose();
    });
    EXPECT_FALSE(flagAfter);
    EXPECT_EQ(rig.uart().divisor(), GetParam());
    EXPECT_EQ(rig.uart().lcr(), 0x1B);
}

INSTANTIATE_TEST_SUITE_P(UartDriver, UartDriverDivisor, testing::Values(1, 12),
                         [](const testing::TestParamInfo<uint8_t>& p) {
                             return "divisor_" + std::to_string(p.param);
                         });

TEST(UartDriver, a_byte_waiting_in_the_uart_before_open_is_discarded) {
    LinkRig rig;
    // Neither 0 nor -1, so the final 0 can only have come from linkReceiveByte.
    int16_t result = 9;
    rig.run([&] {
        // The link is not open yet, so the test sets divisor 2 and the 8N1 format itself to let
        // the UART receive the peer's byte.
        rig.out(Register::LineControl, uart::lcr::kDlab);
        rig.out(Register::Data, 2);
        rig.out(Register::InterruptEnable, 0);
        rig.out(Register::LineControl, uart::lcr::k8N1);
        rig.peer.send({0x42});
        // Without this wait the byte could still be on the wire when the link opens, and would
        // then be an ordinary received byte.
        EXPECT_TRUE(rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kDataReady) != 0; }));
        linkOpen();
        rig.spinFor(pc::kPicosPerMilli);
        uint8_t b = 0;
        result = linkReceiveByte(b);
        linkClose();
    });
    EXPECT_EQ(result, 0);
}

// At namespace scope because the handler is a plain function without captures; the test resets it
// before its run.
uint32_t entriesWithoutEoi = 0;

// A service routine that empties the UART but forgets the end of interrupt.
void isrWithoutEoi() {
    ++entriesWithoutEoi;
    // Bit 0 of the interrupt identification is set when nothing is pending. Emptying the UART lets
    // its request drop, so each later byte raises a new one, and what holds that back is the 8259
    // still having IRQ 3 in service.
    while ((portRead(0x2F8 + 2) & uart::iir::kNonePending) == 0) {
        portRead(0x2F8);
    }
}

TEST(UartDriver, a_handler_without_its_end_of_interrupt_gets_no_further_uart_interrupt) {
    LinkRig rig;
    entriesWithoutEoi = 0;
    rig.run([&] {
        linkOpen();
        interruptsDisable();
        // Must come after linkOpen, which installs its own handler on this vector.
        vectorWrite(0x0B, isrWithoutEoi);
        interruptsEnable();
        for (int i = 0; i < 3; ++i) {
            rig.peer.send({0x30});
            rig.spinFor(pc::kPicosPerMilli);
        }
        linkClose();
        portWrite(0x20, 0x20);
    });
    EXPECT_EQ(entriesWithoutEoi, 1u);
}

// COM2's UART drives IRQ 3; a link opened on IRQ 4 unmasks a line that never rises. The first
// byte goes out from linkKick, and with no transmitter-empty interrupt nothing follows it.
TEST(UartDriver, a_wrong_irq_setting_means_no_interrupt_ever_arrives) {
    LinkRig rig;
    // Set before the run, so linkOpen takes vector 0x0C and clears mask bit 0x10, while IRQ 3
    // stays masked.
    rig.settings.irq = 4;
    uint8_t busy = 0;
    size_t received = 0;
    rig.run([&] {
        linkOpen();
        for (uint8_t i = 0; i < 3; ++i) {
            linkSendByte(i);
        }
        rig.peer.send({0x30});
        // Ample time for more than one byte: at divisor 2, which is 57600 baud, a ten-bit frame
        // takes about 0.17 ms.
        rig.spinFor(10 * pc::kPicosPerMilli);
        // Read before linkClose, so that it shows the transmitter still marked busy, waiting for
        // an interrupt that does not come.
        busy = txBusy.load();
        uint8_t b = 0;
        // A result of -1 means a byte was delivered, so the loop counts bytes until the receive
        // side is empty; here it should stop at once.
        while (linkReceiveByte(b) == -1) {
            ++received;
        }
        linkClose();
    });
    EXPECT_EQ(rig.peer.arrivals().size(), 1u);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(received, 0u);
}

}  // namespace
