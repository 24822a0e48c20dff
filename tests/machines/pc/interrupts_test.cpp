// The CPU interrupt flag and the 8259 as a program on the machine sees them.
#include <gtest/gtest.h>

#include <string>

#include "machines/pc/bios.h"
#include "machines/pc/machine.h"
#include "platform/platform.h"
#include "platform/shared.h"
#include "support/pc_rig.h"

namespace {

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEoi = 0x20;
// A set bit masks a level: 0xB8 is 1011 1000, so IRQ 0, 1, 2 and 6 are open from the start and IRQ
// 3 is not. The tests therefore unmask IRQ 3 but use 1 and 2 as they are.
constexpr uint8_t kDosMask = 0xB8;
constexpr uint8_t kIrq1Vector = 0x09;
constexpr uint8_t kIrq2Vector = 0x0A;
constexpr uint8_t kIrq3Vector = 0x0B;

// Loading a Shared value is a boundary, a point where the machine may take an interrupt. The value
// itself does not matter here.
Shared<uint8_t> probe{0};
std::string trace;

// Gives the machine a fixed number of chances to take a pending interrupt.
void spin(int boundaries) {
    for (int i = 0; i < boundaries; ++i) {
        (void)probe.load();
    }
}

// Pulses the line so that the 8259 latches the rising edge. Dropping it again lets the next call
// make a new edge. The call is no boundary itself, so a handler runs at a later one at the
// earliest.
void raise(uint8_t irq) {
    pc::Machine::current().pic().setLine(irq, true);
    pc::Machine::current().pic().setLine(irq, false);
}

// Works from the DOS mask, not from the current one: unmask(3) writes 0xB0, and a second call for
// another level would close IRQ 3 again. A request already waiting is taken during the port write,
// with no spin needed.
void unmask(uint8_t irq) {
    portWrite(kPicMask, static_cast<uint8_t>(kDosMask & ~(1u << irq)));
}

void irq3WithEoi() {
    trace += "3";
    portWrite(kPicCommand, kEoi);
}

// Raises a higher priority while it is running and gives it ten boundaries to break in. A nested
// handler would put its mark between "[3" and "3]".
void irq3RaisingIrq2() {
    trace += "[3";
    raise(2);
    spin(10);
    trace += "3]";
    portWrite(kPicCommand, kEoi);
}

void irq2WithEoi() {
    trace += "[2";
    spin(2);
    trace += "2]";
    portWrite(kPicCommand, kEoi);
}

// Leaves level 2 in service, so that the test can send the EOI itself at a chosen moment.
void irq2WithoutEoi() {
    trace += "2";
}
void irq1WithEoi() {
    trace += "1";
    portWrite(kPicCommand, kEoi);
}

class Interrupts : public ::testing::Test {
  protected:
    // The handlers are plain functions and can reach only a global trace, which would otherwise
    // carry over from the test before.
    void SetUp() override { trace.clear(); }
    PcRig rig;
};

TEST_F(Interrupts, are_taken_at_the_next_boundary_and_only_with_the_flag_set) {
    // The program is a lambda without captures, so what it shares with the test must be static,
    // and is cleared because it outlives a run.
    static std::string seen;
    seen.clear();
    rig.run([](int, char**) {
        vectorWrite(kIrq3Vector, irq3WithEoi);
        unmask(3);
        interruptsDisable();
        // Latched while the flag is clear: a hundred boundaries pass and the trace stays empty.
        raise(3);
        spin(100);
        seen += "disabled:" + trace;
        // The pending request comes in before this call returns, so the trace already reads "3" on
        // the next line.
        interruptsEnable();
        seen += " enabled:" + trace;
        // With the flag set, the raise alone still changes nothing; the single boundary of spin(1)
        // delivers it.
        raise(3);
        seen += " raised:" + trace;
        spin(1);
        seen += " boundary:" + trace;
        return 0;
    });
    EXPECT_EQ(seen, "disabled: enabled:3 raised:3 boundary:33");
}

TEST_F(Interrupts, never_nest_even_for_a_higher_priority_request) {
    rig.run([](int, char**) {
        vectorWrite(kIrq3Vector, irq3RaisingIrq2);
        vectorWrite(kIrq2Vector, irq2WithEoi);
        unmask(3);
        raise(3);
        spin(5);
        return 0;
    });
    // IRQ 2 outranks IRQ 3, yet waits until the first handler has returned, because the CPU flag
    // stays clear inside a handler.
    EXPECT_EQ(trace, "[33][22]");
}

TEST_F(Interrupts, missing_eoi_blocks_that_level_and_lower_but_not_higher) {
    static std::string seen;
    seen.clear();
    rig.run([](int, char**) {
        vectorWrite(kIrq2Vector, irq2WithoutEoi);
        vectorWrite(kIrq3Vector, irq3WithEoi);
        vectorWrite(kIrq1Vector, irq1WithEoi);
        unmask(3);
        raise(2);
        spin(5);
        // Level 2 is still in service, which holds back its own level and the lower level 3. Both
        // requests wait and the trace stays "2".
        raise(2);
        raise(3);
        spin(5);
        seen += trace + "|";
        // IRQ 1 outranks level 2 and gets through. Its EOI ends the highest level in service,
        // which is 1, so level 2 goes on blocking.
        raise(1);
        spin(5);
        seen += trace + "|";
        portWrite(kPicCommand, kEoi);  // ends IRQ 2: the 2 latched meanwhile comes in
        spin(5);
        seen += trace + "|";
        portWrite(kPicCommand, kEoi);  // and now 3
        spin(5);
        seen += trace;
        return 0;
    });
    EXPECT_EQ(seen, "2|21|212|2123");
}

TEST_F(Interrupts, masked_request_waits_in_irr_until_unmasked) {
    static uint8_t irrWhileMasked;
    static std::string seen;
    seen.clear();
    rig.run([](int, char**) {
        vectorWrite(kIrq3Vector, irq3WithEoi);
        raise(3);
        spin(100);
        // A masked request is kept, not lost: bit 3 (0x08) of the request register stays set until
        // the handler is entered.
        irrWhileMasked = pc::Machine::current().pic().irr();
        seen += trace + "|";
        unmask(3);
        seen += trace;
        return 0;
    });
    EXPECT_EQ(irrWhileMasked & 0x08, 0x08);
    EXPECT_EQ(seen, "|3");
    EXPECT_EQ(rig.machine().pic().irr() & 0x08, 0);
}

TEST_F(Interrupts, ocw3_selects_irr_or_isr_for_reads_of_the_command_port) {
    static uint8_t isrRead, irrRead;
    rig.run([](int, char**) {
        vectorWrite(kIrq2Vector, [] {
            raise(3);  // masked: stays requested
            // 0x0B makes reads of the command port return the in-service register, and 0x0A the
            // request register. Each choice must come before its read.
            portWrite(kPicCommand, 0x0B);
            isrRead = portRead(kPicCommand);
            portWrite(kPicCommand, 0x0A);
            irrRead = portRead(kPicCommand);
            portWrite(kPicCommand, kEoi);
        });
        raise(2);
        spin(5);
        return 0;
    });
    // 0x0C keeps the bits of levels 2 and 3: level 2 is in service (0x04) while the masked level 3
    // is still requested (0x08).
    EXPECT_EQ(isrRead & 0x0C, 0x04);
    EXPECT_EQ(irrRead & 0x0C, 0x08);
}

TEST_F(Interrupts, save_and_restore_keep_the_flag_as_found) {
    static bool inside, after;
    rig.run([](int, char**) {
        const InterruptState outer = interruptsSaveAndDisable();
        const InterruptState inner = interruptsSaveAndDisable();
        // The inner state was saved with the flag already clear, so restoring it must not enable
        // interrupts. Only the outer state sets the flag again.
        interruptsRestore(inner);
        inside = pc::Machine::current().interruptFlag();
        interruptsRestore(outer);
        after = pc::Machine::current().interruptFlag();
        return 0;
    });
    EXPECT_FALSE(inside);
    EXPECT_TRUE(after);
}

TEST(MachineReset, leaves_the_vectors_and_the_mask_as_the_bios_and_dos_do) {
    PcRig rig;
    EXPECT_TRUE(rig.machine().interruptFlag());
    EXPECT_EQ(rig.imr(), 0xB8);
    EXPECT_NE(rig.vector(0x08), nullptr);
    EXPECT_NE(rig.vector(0x09), nullptr);
    EXPECT_NE(rig.vector(0x1C), nullptr);
    // Vectors 0x0A to 0x0F belong to IRQ 2 to 7. They need a handler even before a program
    // installs one.
    for (uint8_t number = 0x0A; number <= 0x0F; ++number) {
        EXPECT_NE(rig.vector(number), nullptr) << int(number);
    }
}

TEST(MachineReset, unexpected_interrupt_is_acknowledged_and_counted) {
    PcRig rig;
    rig.run([](int, char**) {
        // Opens all eight levels. The program hooks neither 5 nor 7, so both reach the default
        // handlers, which must send the EOI or level 5 would block level 7.
        portWrite(kPicMask, 0x00);
        raise(5);
        raise(7);
        spin(5);
        return 0;
    });
    EXPECT_EQ(rig.machine().bios().unexpectedInterrupts, 2u);
    EXPECT_EQ(rig.machine().pic().isr(), 0);
}

TEST(MachineRun, returns_the_low_eight_bits_of_the_result_and_tolerates_no_machine) {
    PcRig rig;
    // 300 is 0x12C, and its low byte 0x2C is 44.
    EXPECT_EQ(rig.run([](int, char**) { return 300; }), 44);
    // Outside a run a boundary does nothing.
    (void)probe.load();
    probe.store(1);
    EXPECT_EQ(pc::Machine::currentOrNull(), nullptr);
}

}  // namespace
