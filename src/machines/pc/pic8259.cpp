/*
 * Keeps the request, in-service and mask bytes that decide which interrupt can be delivered next.
 * Acknowledging a request blocks its own level and the lower priorities until an end of interrupt
 * arrives at the command port. Each change to these bytes must be followed by
 * recomputeInterruptReady, because the running machine tests only that stored answer at a
 * boundary.
 */
#include "machines/pc/pic8259.h"

#include <bit>

#include "machines/pc/machine.h"

namespace pc {

namespace {

uint8_t bit(uint8_t irq) {
    return static_cast<uint8_t>(1u << irq);
}

}  // namespace

Pic8259::Pic8259(Machine& machine) : machine_(machine), imr_(machine.config().initialImr) {}

uint8_t Pic8259::acknowledge(uint8_t irq) {
    irr_ = static_cast<uint8_t>(irr_ & ~bit(irq));
    isr_ = static_cast<uint8_t>(isr_ | bit(irq));
    machine_.recomputeInterruptReady();
    return static_cast<uint8_t>(pic::kVectorBase + irq);
}

uint8_t Pic8259::portRead(uint16_t offset) {
    switch (static_cast<pic::Register>(offset)) {
        case pic::Register::Command:
            return readIsr_ ? isr_ : irr_;
        case pic::Register::Mask:
            return imr_;
    }
    return 0xFF;
}

void Pic8259::portWrite(uint16_t offset, uint8_t value) {
    switch (static_cast<pic::Register>(offset)) {
        case pic::Register::Command:
            writeCommand(value);
            return;
        case pic::Register::Mask:
            writeMask(value);
            return;
    }
}

void Pic8259::writeCommand(uint8_t value) {
    using namespace pic::command;
    if ((value & kIcw1) != 0) {
        // A new initialisation is not modelled: the controller stays as the BIOS set it up.
        return;
    }
    if ((value & kOcw3) != 0) {
        if ((value & kOcw3ReadRegister) != 0) {
            // The choice lasts: command port reads return this register until another OCW3 selects
            // one.
            readIsr_ = (value & kOcw3ReadIsr) != 0;
        }
        return;
    }
    if ((value & kOcw2Eoi) == 0) {
        return;  // rotation commands without EOI: fixed priority stays
    }
    if ((value & kOcw2Specific) != 0) {
        const uint8_t level = static_cast<uint8_t>(value & kOcw2LevelMask);
        ++eoiCount_;
        isr_ = static_cast<uint8_t>(isr_ & ~bit(level));
        machine_.recomputeInterruptReady();
        return;
    }
    endOfInterrupt();
}

// With levels 1 and 4 in service, isr_ is 0x12; 0x12 & 0x11 leaves 0x10, so level 4 stays in
// service.
void Pic8259::endOfInterrupt() {
    ++eoiCount_;
    if (isr_ == 0) {
        ++strayEoiCount_;
        return;
    }
    // The highest priority in service: the lowest set bit.
    isr_ = static_cast<uint8_t>(isr_ & (isr_ - 1u));
    machine_.recomputeInterruptReady();
}

void Pic8259::writeMask(uint8_t value) {
    // Requests in irr_ are untouched, so one latched while masked can be delivered once its bit is
    // cleared here.
    imr_ = value;
    machine_.recomputeInterruptReady();
}

void Pic8259::changed() {
    machine_.recomputeInterruptReady();
}

}  // namespace pc
