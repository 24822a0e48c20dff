#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seriallink/link.h"
#include "seriallink/link_state.h"
#include "support/link_rig.h"

namespace {

using uart::Register;

void foundHandler() {}

TEST(UartDriver, open_programs_the_uart_and_close_leaves_vectors_and_mask_as_found) {
    LinkRig rig;
    rig.run([&] {
        interruptsDisable();
        vectorWrite(0x0B, foundHandler);
        interruptsEnable();
        const InterruptHandler tickFound = vectorRead(0x1C);
        const uint8_t maskFound = portRead(0x21);
        rig.out(Register::InterruptEnable, 0x55);  // DLM is written through here with DLAB

        linkOpen();
        EXPECT_EQ(vectorRead(0x0B), &linkIsr);
        EXPECT_EQ(vectorRead(0x1C), &tickHook);
        EXPECT_EQ(portRead(0x21), maskFound & ~0x08);
        EXPECT_TRUE(rig.machine.interruptFlag());
        EXPECT_EQ(rig.uart().divisor(), 2);  // DLL 2, DLM 0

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

struct IrqCase {
    const char* name;
    uint8_t irq;
    uint8_t vector;
    uint8_t maskBit;
};

class UartDriverIrq : public testing::TestWithParam<IrqCase> {};

// The mask as DOS leaves it, 0xB8, has line 2 open and lines 3, 4, 5 and 7 masked; each
// comes back as it was.
TEST_P(UartDriverIrq, hooks_vector_eight_plus_irq_and_puts_the_mask_bit_back_as_found) {
    const IrqCase c = GetParam();
    LinkRig rig;
    rig.settings.irq = c.irq;
    rig.run([&] {
        const InterruptHandler found = vectorRead(c.vector);
        const uint8_t maskFound = portRead(0x21);
        linkOpen();
        EXPECT_EQ(vectorRead(c.vector), &linkIsr);
        EXPECT_EQ(portRead(0x21), maskFound & ~c.maskBit);
        linkClose();
        EXPECT_EQ(vectorRead(c.vector), found);
        EXPECT_EQ(portRead(0x21), maskFound);
    });
}

INSTANTIATE_TEST_SUITE_P(
    UartDriver, UartDriverIrq,
    testing::Values(IrqCase{"irq2", 2, 0x0A, 0x04}, IrqCase{"irq3", 3, 0x0B, 0x08},
                    IrqCase{"irq4", 4, 0x0C, 0x10}, IrqCase{"irq5", 5, 0x0D, 0x20},
                    IrqCase{"irq7", 7, 0x0F, 0x80}),
    [](const testing::TestParamInfo<IrqCase>& p) { return std::string(p.param.name); });

class UartDriverDivisor : public testing::TestWithParam<uint8_t> {};

TEST_P(UartDriverDivisor, apply_divisor_loads_the_latch_and_leaves_lcr_and_the_flag_as_found) {
    LinkRig rig;
    bool flagAfter = true;
    rig.run([&] {
        linkOpen();
        rig.out(Register::LineControl, 0x1B);  // 8 data bits, even parity: a format to keep
        LinkSettings.divisor = GetParam();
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
    int16_t result = 9;
    rig.run([&] {
        rig.out(Register::LineControl, uart::lcr::kDlab);
        rig.out(Register::Data, 2);
        rig.out(Register::InterruptEnable, 0);
        rig.out(Register::LineControl, uart::lcr::k8N1);
        rig.peer.send({0x42});
        EXPECT_TRUE(rig.spinUntil([&] { return (rig.uart().lsr() & uart::lsr::kDataReady) != 0; }));
        linkOpen();
        rig.spinFor(pc::kPicosPerMilli);
        uint8_t b = 0;
        result = linkReceiveByte(b);
        linkClose();
    });
    EXPECT_EQ(result, 0);
}

uint32_t entriesWithoutEoi = 0;

// A service routine that empties the UART but forgets the end of interrupt.
void isrWithoutEoi() {
    ++entriesWithoutEoi;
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
    rig.settings.irq = 4;
    uint8_t busy = 0;
    size_t received = 0;
    rig.run([&] {
        linkOpen();
        for (uint8_t i = 0; i < 3; ++i) {
            linkSendByte(i);
        }
        rig.peer.send({0x30});
        rig.spinFor(10 * pc::kPicosPerMilli);
        busy = txBusy.load();
        uint8_t b = 0;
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
