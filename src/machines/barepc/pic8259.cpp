// The 8259 pair, initialised as a PC BIOS does except for the vector bases: the master's
// IRQs go to IDT vectors 0x20 to 0x27 (the BIOS's 8 to 15 are CPU exceptions in protected
// mode), the slave's to 0x28 to 0x2F. Mask registers (0x21, 0xA1) and the EOI command
// (0x20 to 0x20) mean what they mean on the PC, so the program drives them itself.
#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"

namespace barepc {

namespace {

constexpr uint16_t kMasterCommand = pic::kCommandPort;
constexpr uint16_t kMasterData = pic::kMaskPort;
constexpr uint16_t kSlaveCommand = 0xA0;
constexpr uint16_t kSlaveData = 0xA1;

namespace icw1 {
constexpr uint8_t kNeedIcw4 = 0x01;
constexpr uint8_t kInit = pic::command::kIcw1;  // edge-triggered, cascaded
}  // namespace icw1
namespace icw4 {
constexpr uint8_t k8086Mode = 0x01;  // normal (not automatic) EOI
}
constexpr uint8_t kMasterBase = 0x20;
constexpr uint8_t kSlaveBase = 0x28;
constexpr uint8_t kSlaveOnIrq2 = 0x04;    // master ICW3: a slave on IRQ 2
constexpr uint8_t kSlaveIdentity = 0x02;  // slave ICW3: its cascade identity
constexpr uint8_t kNonSpecificEoi = pic::command::kNonSpecificEoi;
// OCW3: the next read of the command port gives the ISR, or the IRR as after initialisation.
constexpr uint8_t kReadIsr =
    pic::command::kOcw3 | pic::command::kOcw3ReadRegister | pic::command::kOcw3ReadIsr;
constexpr uint8_t kReadIrr = pic::command::kOcw3 | pic::command::kOcw3ReadRegister;
constexpr uint8_t kIrq7 = 0x80;
// The masks a BIOS leaves: timer, keyboard and the cascade on the master; on the slave IRQ 9,
// which is the bus's IRQ 2 line on an AT and which the BIOS sends on to vector 0x0A.
constexpr uint8_t kMasterMask = 0xF8;
constexpr uint8_t kSlaveMask = 0xFD;

}  // namespace

void picInstall() {
    outb(kMasterCommand, icw1::kInit | icw1::kNeedIcw4);
    outb(kSlaveCommand, icw1::kInit | icw1::kNeedIcw4);
    outb(kMasterData, kMasterBase);
    outb(kSlaveData, kSlaveBase);
    outb(kMasterData, kSlaveOnIrq2);
    outb(kSlaveData, kSlaveIdentity);
    outb(kMasterData, icw4::k8086Mode);
    outb(kSlaveData, icw4::k8086Mode);
    picSetBiosMasks();
}

void picSetBiosMasks() {
    outb(kMasterData, kMasterMask);
    outb(kSlaveData, kSlaveMask);
}

void picEndOfInterrupt(bool slave) {
    if (slave) {
        outb(kSlaveCommand, kNonSpecificEoi);
    }
    outb(kMasterCommand, kNonSpecificEoi);
}

void picSlaveEndOfInterrupt() {
    outb(kSlaveCommand, kNonSpecificEoi);
}

void picSetMasks(uint8_t master, uint8_t slave) {
    outb(kMasterData, master);
    outb(kSlaveData, slave);
}

uint8_t picMasterMask() {
    return inb(kMasterData);
}

uint8_t picSlaveMask() {
    return inb(kSlaveData);
}

void picEndEveryInService() {
    const uint16_t ports[] = {kSlaveCommand, kMasterCommand};
    for (const uint16_t port : ports) {
        for (uint8_t i = 0; i < 8; ++i) {
            outb(port, kReadIsr);
            const uint8_t inService = inb(port);
            outb(port, kReadIrr);
            if (inService == 0) {
                break;
            }
            outb(port, kNonSpecificEoi);
        }
    }
}

bool picIrq7InService(bool slave) {
    const uint16_t port = slave ? kSlaveCommand : kMasterCommand;
    outb(port, kReadIsr);
    const bool inService = (inb(port) & kIrq7) != 0;
    outb(port, kReadIrr);
    return inService;
}

}  // namespace barepc
