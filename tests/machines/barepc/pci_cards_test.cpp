// The PCI serial cards the bare PC finds, read from a model of the configuration space: which
// functions are looked at, each card's UARTs from its I/O ranges, and whether its interrupt
// can be used.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "machines/barepc/pci_config.h"
#include "machines/barepc/pci_serial.h"

namespace {

using barepc::PciCardUse;
using barepc::PciFunction;

// One function's configuration space: its registers, and for each BAR the bits a write of all
// ones leaves clear (the size of its range) and the kind bits it always reads.
struct Function {
    std::array<uint32_t, 64> registers{};
    std::array<uint32_t, 6> barSizeMask{};
    std::array<uint32_t, 6> barKind{};
    std::vector<std::pair<uint8_t, uint32_t>> writes;
};

constexpr uint32_t kSerial16550 = 0x07000200;  // class 07, subclass 00, interface 02
constexpr uint32_t kIoBar = 0x1;
constexpr uint32_t kMemory64Bar = 0x4;

// The configuration space of a PC, as the scan reads and writes it.
struct ConfigSpace {
    bool present = true;
    std::map<std::tuple<uint8_t, uint8_t, uint8_t>, Function> functions;

    Function& add(PciFunction at, uint32_t classWord, uint8_t line, uint8_t pin,
                  bool multiFunction = false) {
        Function& f = functions[{at.bus, at.device, at.function}];
        f.registers[0] = 0x00021B36;  // vendor 1B36, device 0002
        f.registers[1] = 0x00000001;  // I/O decoding on
        f.registers[2] = classWord;
        f.registers[3] = multiFunction ? 0x00800000u : 0;
        f.registers[15] = uint32_t{pin} << 8 | line;
        return f;
    }
    static void ioBar(Function& f, uint8_t bar, uint32_t base, uint32_t size) {
        f.barSizeMask[bar] = ~(size - 1);
        f.barKind[bar] = kIoBar;
        f.registers[4 + bar] = base | kIoBar;
    }
    static void memoryBar(Function& f, uint8_t bar, uint32_t base, bool wide) {
        f.barSizeMask[bar] = ~0xFFFu;
        f.barKind[bar] = wide ? kMemory64Bar : 0;
        f.registers[4 + bar] = base | f.barKind[bar];
        if (wide) {
            f.registers[5 + bar] = 0x00000001;  // high half: the range at 4 GiB and above
        }
    }
    Function* find(PciFunction at) {
        const auto it = functions.find({at.bus, at.device, at.function});
        return it == functions.end() ? nullptr : &it->second;
    }
};

ConfigSpace* space = nullptr;

}  // namespace

// The machine's configuration procedures, answered by the model.
namespace barepc {

bool pciConfigPresent() {
    return space->present;
}

uint32_t pciConfigRead(PciFunction at, uint8_t offset) {
    const Function* f = space->find(at);
    return f == nullptr ? 0xFFFFFFFFu : f->registers[offset / 4];
}

void pciConfigWrite32(PciFunction at, uint8_t offset, uint32_t value) {
    Function* f = space->find(at);
    ASSERT_NE(f, nullptr);
    const uint8_t index = offset / 4;
    f->writes.emplace_back(offset, value);
    if (index >= 4 && index < 10 && f->barSizeMask[index - 4] != 0) {
        f->registers[index] = (value & f->barSizeMask[index - 4]) | f->barKind[index - 4];
    } else {
        f->registers[index] = value;
    }
}

void pciConfigWrite16(PciFunction at, uint8_t offset, uint16_t value) {
    Function* f = space->find(at);
    ASSERT_NE(f, nullptr);
    f->writes.emplace_back(offset, value);
    const unsigned shift = (offset & 2u) * 8;
    uint32_t& reg = f->registers[offset / 4];
    reg = (reg & ~(0xFFFFu << shift)) | uint32_t{value} << shift;
}

}  // namespace barepc

namespace {

class PciCards : public testing::Test {
  protected:
    void SetUp() override { space = &model; }
    void TearDown() override { space = nullptr; }
    std::vector<barepc::PciSerialCard> scan() {
        std::vector<barepc::PciSerialCard> cards(barepc::kPciCardLimit);
        cards.resize(barepc::pciSerialCards(cards.data()));
        return cards;
    }
    ConfigSpace model;
};

// The functions looked at: a serial controller of the 8250 family on a device's function 1
// where function 0 says multi-function, one on bus 3; not a serial controller of another
// interface (a modem's, 0x10), nor another class, nor the functions 1 to 7 of a device that
// is single-function (some answer there with function 0's registers).
TEST_F(PciCards, every_bus_is_scanned_and_the_functions_of_a_single_function_device_skipped) {
    model.add({0, 1, 0}, 0x06010000, 0, 0, true);  // an ISA bridge
    ConfigSpace::ioBar(model.add({0, 1, 1}, kSerial16550, 10, 1), 0, 0xC000, 8);
    ConfigSpace::ioBar(model.add({0, 2, 0}, 0x07001000, 11, 1), 0, 0xC100, 8);
    ConfigSpace::ioBar(model.add({0, 4, 0}, kSerial16550, 11, 1), 0, 0xC200, 8);
    ConfigSpace::ioBar(model.add({0, 4, 1}, kSerial16550, 11, 1), 0, 0xC200, 8);  // a ghost
    ConfigSpace::ioBar(model.add({3, 31, 0}, kSerial16550, 5, 2), 0, 0xE000, 8);

    const auto cards = scan();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].at.device, 1);
    EXPECT_EQ(cards[0].at.function, 1);
    EXPECT_EQ(cards[1].at.device, 4);
    EXPECT_EQ(cards[1].at.function, 0);
    EXPECT_EQ(cards[2].at.bus, 3);
    EXPECT_EQ(cards[2].at.device, 31);
    EXPECT_EQ(cards[2].ports[0], 0xE000);
    EXPECT_EQ(cards[2].irq, 5);

    model.present = false;
    EXPECT_TRUE(scan().empty());
}

// A card's UARTs: one every eight ports of each I/O range, after a 64-bit memory range that
// takes two registers; sizing a range turns the card's I/O decoding off around the write of all
// ones, and leaves each register and the command as they were.
TEST_F(PciCards, io_ranges_give_a_uart_every_eight_ports_and_are_put_back_after_sizing) {
    Function& card = model.add({0, 5, 0}, kSerial16550, 10, 1);
    ConfigSpace::memoryBar(card, 0, 0xFE000000, true);
    ConfigSpace::ioBar(card, 2, 0xD000, 16);
    ConfigSpace::ioBar(card, 3, 0xD100, 8);
    const std::array<uint32_t, 64> before = card.registers;

    const auto cards = scan();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].use, PciCardUse::Usable);
    EXPECT_EQ(std::vector<uint16_t>(cards[0].ports, cards[0].ports + cards[0].portCount),
              (std::vector<uint16_t>{0xD000, 0xD008, 0xD100}));
    EXPECT_EQ(card.registers, before);
    // The high half of the 64-bit range is never taken for a range of its own: it is never
    // sized.
    for (const auto& [offset, value] : card.writes) {
        EXPECT_NE(offset, 0x14) << "the high half of the 64-bit range was written";
    }
    ASSERT_GE(card.writes.size(), 4u);
    EXPECT_EQ(card.writes[0], (std::pair<uint8_t, uint32_t>{0x04, 0x0000}));  // decoding off
    EXPECT_EQ(card.writes[1], (std::pair<uint8_t, uint32_t>{0x18, 0xFFFFFFFF}));
}

struct InterruptCase {
    const char* name;
    uint8_t line;
    uint8_t pin;
    bool ioRange;
    PciCardUse use;
    uint8_t irq;
};

class PciCardInterrupts : public testing::TestWithParam<InterruptCase> {
  protected:
    void SetUp() override { space = &model; }
    void TearDown() override { space = nullptr; }
    ConfigSpace model;
};

// Whether a card's interrupt can be sent on: the card has an interrupt pin, and its interrupt
// line names an 8259 input that the edge/level register can set to level mode. Firmware that
// routed nothing writes 0xFF (or leaves 0).
TEST_P(PciCardInterrupts, are_usable_only_on_an_8259_input_that_can_be_level_triggered) {
    const InterruptCase& c = GetParam();
    Function& f = model.add({0, 3, 0}, kSerial16550, c.line, c.pin);
    if (c.ioRange) {
        ConfigSpace::ioBar(f, 0, 0xC010, 8);
    } else {
        ConfigSpace::memoryBar(f, 0, 0xFEB00000, false);
    }
    barepc::PciSerialCard cards[barepc::kPciCardLimit];
    ASSERT_EQ(barepc::pciSerialCards(cards), 1);
    EXPECT_EQ(cards[0].use, c.use);
    EXPECT_EQ(cards[0].irq, c.irq);
    EXPECT_EQ(cards[0].interruptLine, c.line);
    EXPECT_EQ(cards[0].interruptPin, c.pin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PciCardInterrupts,
    testing::Values(
        InterruptCase{"irq_11", 11, 1, true, PciCardUse::Usable, 11},
        InterruptCase{"irq_5_on_intd", 5, 4, true, PciCardUse::Usable, 5},
        InterruptCase{"irq_15", 15, 1, true, PciCardUse::Usable, 15},
        InterruptCase{"line_ff", 0xFF, 1, true, PciCardUse::NoInterruptLine, 0xFF},
        InterruptCase{"line_0", 0, 1, true, PciCardUse::NoInterruptLine, 0xFF},
        InterruptCase{"line_2_the_cascade", 2, 1, true, PciCardUse::NoInterruptLine, 0xFF},
        InterruptCase{"line_8_the_clock", 8, 1, true, PciCardUse::NoInterruptLine, 0xFF},
        InterruptCase{"line_13", 13, 1, true, PciCardUse::NoInterruptLine, 0xFF},
        InterruptCase{"line_16", 16, 1, true, PciCardUse::NoInterruptLine, 0xFF},
        InterruptCase{"no_pin", 11, 0, true, PciCardUse::NoInterruptPin, 0xFF},
        InterruptCase{"memory_only", 11, 1, false, PciCardUse::MemoryOnly, 0xFF}),
    [](const testing::TestParamInfo<InterruptCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
