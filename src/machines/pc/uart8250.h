// The 8250 UART of the PC model, register-exact.
//
// Principles of operation:
// - One holding register (THR) and one shift register on the transmit side, one receive
//   buffer (RBR) on the receive side; no FIFO, so FCR writes do nothing.
// - A character takes its frame's bit count (10 for 8N1) of bit times at the current divisor.
//   Register writes never wait: moving a byte into the shift register starts the character
//   on the line and arms a timer for the end of its last stop bit.
// - Divisor 0 stops the baud generator: a byte written to THR stays there and nothing is
//   received.
// - Each condition that can interrupt is kept as its IER bit, so that the interrupt state is a
//   few bit operations, worked out after every change; the 8259 hears of the IRQ output only
//   when its level changes. The output is gated by MCR OUT2, as on PC serial boards, and is
//   inactive in loopback, where the chip forces its modem-control outputs (OUT2 among them)
//   inactive. The 8259 is edge-triggered: while a condition stays pending the output stays
//   high and raises nothing new.
// - IIR priority: line status, received data, transmitter holding register empty, modem
//   status. The transmitter-empty condition is raised when THR empties and when IER is written
//   with its enable set while THR is empty; it is cleared by writing THR or by reading IIR
//   while IIR reports it.
// - A backend, when one is attached, is told of the first access and of every write of the
//   line settings and of MCR, and feeds the modem status inputs back in. A backend that
//   cannot be had at the first access leaves a missing UART: reads give 0xFF, writes are lost.
#pragma once

#include <array>
#include <cstdint>

#include "machines/pc/line.h"
#include "machines/pc/machine.h"
#include "machines/pc/uart8250_backend.h"
#include "platform/uart8250_registers.h"

namespace pc {

// A line of the 8259 that the IRQ outputs of several UARTs drive together (a board whose UARTs
// share an IRQ): it is high while any of them is.
struct SharedIrqLine {
    uint8_t highOutputs = 0;
    // One of the outputs went to `level`; true when that changed the line's level.
    bool drive(bool level) {
        const bool before = highOutputs > 0;
        if (level) {
            ++highOutputs;
        } else if (highOutputs > 0) {
            --highOutputs;
        }
        return (highOutputs > 0) != before;
    }
};

class Uart8250 : public PortDevice, public LineEndpoint {
  public:
    // The IRQ output drives `irq` of the machine's 8259 together with the other outputs of
    // `shared`; null: it drives the line alone.
    Uart8250(Machine& machine, uint8_t irq, SharedIrqLine* shared = nullptr);
    ~Uart8250() override;
    Uart8250(const Uart8250&) = delete;
    Uart8250& operator=(const Uart8250&) = delete;

    // The line the transmitter drives and the receiver listens to; null: nothing is wired.
    void attachLine(SerialLine* line) { line_ = line; }

    // What stands behind the UART's pins (null: nothing). It stays the caller's; attach it
    // before the program runs and detach it before it goes.
    void attachBackend(UartBackend* backend) { backend_ = backend; }

    uint8_t portRead(uint16_t offset) override;
    void portWrite(uint16_t offset, uint8_t value) override;

    // The receiver samples at its own divisor and frame, whatever the sender's.
    LineSetting receiverSetting(const LineSetting& sent) const override;
    void receive(uint8_t data, bool framingError, const LineSetting& sent) override;

    // The modem's status lines as MSR bits 4 to 7 (CTS, DSR, RI, DCD); changes set the deltas.
    void setModemInputs(uint8_t inputs);

    // Observation without side effects, for tests and host attachments.
    uint8_t irq() const { return irq_; }
    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t lsr() const;
    uint8_t msr() const;
    uint8_t scratch() const { return scratch_; }
    uint16_t divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
    // IIR as a read would return it, without the read's side effect.
    uint8_t iirPeek() const { return identify(); }
    bool irqOutputHigh() const { return irqLevel_; }
    // The transmitter's setting: the bit time of the divisor and the frame of LCR.
    const LineSetting& transmitterSetting() const { return setting_; }
    // Characters that reached the receive buffer while it was still full.
    uint32_t overruns() const { return overruns_; }
    // True while the receive buffer holds a byte that the program has asked to be
    // interrupted for (received-data interrupts enabled, the IRQ output gated on) and has
    // not read yet: a program that runs reads it, so only a host that fell behind can leave
    // it there when the next character arrives.
    bool owesRead() const;

  private:
    void settingChanged();
    // Until the first access has found the UART present (its backend could be had), every
    // access goes through firstAccess, which is false while the UART is missing.
    bool firstAccess();
    [[gnu::noinline]] uint8_t readAtFirstAccess(uint16_t offset);
    [[gnu::noinline]] void writeAtFirstAccess(uint16_t offset, uint8_t value);
    // The register accesses, and those of them that a program makes for every character, are
    // inline in uart8250.cpp.
    inline uint8_t readRegister(uint16_t offset);
    inline void writeRegister(uint16_t offset, uint8_t value);
    uint8_t readRbr();
    inline uint8_t readIir();
    uint8_t readLsr();
    uint8_t readMsr();
    inline void writeThr(uint8_t value);
    void writeIer(uint8_t value);
    void writeLcr(uint8_t value);
    void writeMcr(uint8_t value);
    void writeDivisorLatch(bool high, uint8_t value);

    bool dlab() const { return (lcr_ & uart::lcr::kDlab) != 0; }
    bool loopback() const { return (mcr_ & uart::mcr::kLoopback) != 0; }
    uint8_t modemInputsNow() const;
    void modemInputsChanged(uint8_t before);
    void startCharacterIfIdle() {
        if (!shifting_ && holdingFull_ && divisor() != 0) {
            startCharacter();
        }
    }
    // Moves the byte in THR to the shift register and starts it on the line.
    void startCharacter();
    void characterSent();
    void byteReceived(uint8_t data, bool framingError);

    bool dataReady() const { return (conditions_ & uart::ier::kReceivedData) != 0; }
    void clearCondition(uint8_t condition) {
        conditions_ = static_cast<uint8_t>(conditions_ & ~condition);
    }
    // The conditions that are pending and enabled.
    uint8_t pendingSources() const { return static_cast<uint8_t>(conditions_ & ier_); }
    uint8_t identify() const { return kIdentOfSources[pendingSources()]; }
    void computeInterrupts() {
        // OUT2 gates the output on, and loopback forces it off.
        const bool level = pendingSources() != 0 &&
                           (mcr_ & (uart::mcr::kOut2 | uart::mcr::kLoopback)) == uart::mcr::kOut2;
        if (level != irqLevel_) {
            driveIrq(level);
        }
    }
    void driveIrq(bool level) {
        irqLevel_ = level;
        if (shared_ == nullptr || shared_->drive(level)) {
            machine_.pic().setLine(irq_, level);
        }
    }

    // IIR for each set of pending sources: line status first, then received data, the
    // transmitter holding register, modem status.
    static constexpr auto kIdentOfSources = [] {
        std::array<uint8_t, 16> ident{};
        for (unsigned sources = 0; sources < ident.size(); ++sources) {
            if ((sources & uart::ier::kLineStatus) != 0) {
                ident[sources] = uart::iir::kLineStatus;
            } else if ((sources & uart::ier::kReceivedData) != 0) {
                ident[sources] = uart::iir::kReceivedData;
            } else if ((sources & uart::ier::kTransmitterEmpty) != 0) {
                ident[sources] = uart::iir::kTransmitterEmpty;
            } else if ((sources & uart::ier::kModemStatus) != 0) {
                ident[sources] = uart::iir::kModemStatus;
            } else {
                ident[sources] = uart::iir::kNonePending;
            }
        }
        return ident;
    }();

    Machine& machine_;
    uint8_t irq_;
    SharedIrqLine* shared_;
    UartBackend* backend_ = nullptr;
    SerialLine* line_ = nullptr;
    EventTimer shiftTimer_;

    uint8_t rbr_ = 0;
    uint8_t thr_ = 0;
    uint8_t shift_ = 0;
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t scratch_ = 0;
    uint8_t dll_ = 0;
    uint8_t dlm_ = 0;
    // The bit time of the divisor and the frame of LCR, worked out when either is written, with
    // the data bits of the frame and the time of a whole character.
    LineSetting setting_;
    uint8_t dataMask_ = 0;
    Picos characterTime_ = 0;
    uint8_t lineErrors_ = 0;  // LSR OE, PE, FE, BI until LSR is read
    uint8_t modemInputs_ = 0;
    uint8_t modemDeltas_ = 0;
    // The conditions that can raise an interrupt, each as its IER bit: line errors (while
    // lineErrors_ holds any), received data (RBR full), the transmitter holding register empty
    // (until THR is written or IIR reports it), modem status (while modemDeltas_ holds any).
    uint8_t conditions_ = 0;
    bool holdingFull_ = false;
    bool shifting_ = false;
    bool shiftLooped_ = false;  // the character in the shift register goes to our own receiver
    bool irqLevel_ = false;
    bool accessed_ = false;
    bool present_ = false;  // accessed, and the backend (if any) could be had
    uint32_t overruns_ = 0;
};

// The frame that an LCR value selects.
FrameFormat frameOfLcr(uint8_t lcr);

}  // namespace pc
