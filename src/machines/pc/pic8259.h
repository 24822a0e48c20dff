// The master 8259 interrupt controller as the PC BIOS leaves it: initialisation done,
// edge-triggered, vector base 8, fixed priorities (IRQ 0 highest), non-specific end of
// interrupt and OCW3 register selection at port 0x20, the mask register at port 0x21.
#pragma once

#include <bit>
#include <cstdint>

#include "machines/pc/machine_fwd.h"
#include "platform/pc_hardware.h"

namespace pc {

class Pic8259 : public PortDevice {
  public:
    explicit Pic8259(Machine& machine);
    // An interrupt line. A rising edge (false to true) sets the request bit; holding it high
    // raises nothing more, and lowering it does not withdraw a request already latched.
    void setLine(uint8_t irq, bool level) {
        if (irq > 7) {
            return;
        }
        const auto bit = static_cast<uint8_t>(1u << irq);
        const bool was = (lines_ & bit) != 0;
        lines_ = static_cast<uint8_t>(level ? lines_ | bit : lines_ & ~bit);
        if (level && !was) {
            irr_ = static_cast<uint8_t>(irr_ | bit);
            changed();
        }
    }
    uint8_t imr() const { return imr_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    // The IRQ to deliver now (an unmasked request of higher priority than any in service),
    // or -1 when there is none. Fixed priority, IRQ 0 highest: a request is delivered only
    // above every level in service. Asked after every change of the interrupt state, so it is
    // a few bit operations.
    int deliverable() const {
        const unsigned pending = static_cast<unsigned>(irr_ & ~imr_) & 0xFFu;
        if (pending == 0) {
            return -1;
        }
        const int request = std::countr_zero(pending);
        if (isr_ != 0 && std::countr_zero(static_cast<unsigned>(isr_)) <= request) {
            return -1;
        }
        return request;
    }
    // Moves the request of `irq` to in-service and returns its vector number.
    uint8_t acknowledge(uint8_t irq);
    uint8_t portRead(uint16_t offset) override;
    void portWrite(uint16_t offset, uint8_t value) override;
    // Non-specific EOIs received, and those of them that found nothing in service.
    uint32_t eoiCount() const { return eoiCount_; }
    uint32_t strayEoiCount() const { return strayEoiCount_; }

  private:
    // Inline in pic8259.cpp: a handler writes an end of interrupt for every interrupt.
    inline void writeCommand(uint8_t value);
    void writeMask(uint8_t value);
    inline void endOfInterrupt();
    // Tells the machine that IMR, IRR or ISR changed (what the procedures of pic8259.cpp do
    // inline).
    void changed();

    Machine& machine_;
    uint8_t imr_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t lines_ = 0;
    bool readIsr_ = false;  // OCW3 selection: IRR after reset
    uint32_t eoiCount_ = 0;
    uint32_t strayEoiCount_ = 0;
};

}  // namespace pc
