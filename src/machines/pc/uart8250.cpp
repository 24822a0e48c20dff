/*
 * Emulates the 8250's registers: port reads and writes become state changes, line traffic and an
 * IRQ level. A written byte waits in the holding register, moves to the shift register when that
 * is idle and the divisor is not 0, and occupies it until a timer marks the end of its frame.
 * Arriving bytes, from the line or looped back, meet in one receive path. Events and register side
 * effects set or clear bits in `conditions_`, and `computeInterrupts` then turns these, IER and
 * MCR into the output level, so it has to follow every such change.
 */
#include "machines/pc/uart8250.h"

namespace pc {

using uart::Register;

// For example, 0x1B gives 8 data bits, 1 stop bit and even parity. The stick and even-select bits
// count only while parity is enabled.
FrameFormat frameOfLcr(uint8_t lcr) {
    FrameFormat f;
    f.dataBits = static_cast<uint8_t>(5 + (lcr & uart::lcr::kWordLengthMask));
    f.stopBits = (lcr & uart::lcr::kTwoStopBits) != 0 ? 2 : 1;
    if ((lcr & uart::lcr::kParityEnable) == 0) {
        f.parity = FrameFormat::Parity::None;
    } else if ((lcr & uart::lcr::kStickParity) != 0) {
        // Stick parity: the even-select bit picks a parity bit that is always 0, else always 1.
        f.parity = (lcr & uart::lcr::kEvenParity) != 0 ? FrameFormat::Parity::Space
                                                       : FrameFormat::Parity::Mark;
    } else {
        f.parity = (lcr & uart::lcr::kEvenParity) != 0 ? FrameFormat::Parity::Even
                                                       : FrameFormat::Parity::Odd;
    }
    return f;
}

Uart8250::Uart8250(Machine& machine, uint8_t irq, SharedIrqLine* shared)
    : machine_(machine),
      irq_(irq),
      shared_(shared),
      shiftTimer_(machine, [this] { characterSent(); }) {
    // With all registers 0 this yields a bit time of 0 and a 5-bit data mask, so nothing is sent
    // until a divisor is written.
    settingChanged();
}

Uart8250::~Uart8250() = default;

bool Uart8250::firstAccess() {
    if (accessed_) {
        return false;  // missing
    }
    // Set before the backend is asked, so the question is put once: after a refusal `present_`
    // stays false and later accesses end at the check above.
    accessed_ = true;
    present_ = backend_ == nullptr || backend_->firstAccess();
    return present_;
}

uint8_t Uart8250::portRead(uint16_t offset) {
    return present_ ? readRegister(offset) : readAtFirstAccess(offset);
}

uint8_t Uart8250::readAtFirstAccess(uint16_t offset) {
    return firstAccess() ? readRegister(offset) : 0xFF;
}

uint8_t Uart8250::readRegister(uint16_t offset) {
    // Only the low three bits select a register, so offset 8 reaches the same one as offset 0.
    switch (static_cast<Register>(offset & 7)) {
        case Register::Data:
            return dlab() ? dll_ : readRbr();
        case Register::InterruptEnable:
            return dlab() ? dlm_ : ier_;
        case Register::InterruptIdent:
            return readIir();
        case Register::LineControl:
            return lcr_;
        case Register::ModemControl:
            return mcr_;
        case Register::LineStatus:
            return readLsr();
        case Register::ModemStatus:
            return readMsr();
        case Register::Scratch:
            return scratch_;
    }
    return 0xFF;
}

void Uart8250::portWrite(uint16_t offset, uint8_t value) {
    if (present_) {
        writeRegister(offset, value);
    } else {
        writeAtFirstAccess(offset, value);
    }
}

void Uart8250::writeAtFirstAccess(uint16_t offset, uint8_t value) {
    if (firstAccess()) {
        writeRegister(offset, value);
    }
}

void Uart8250::writeRegister(uint16_t offset, uint8_t value) {
    switch (static_cast<Register>(offset & 7)) {
        case Register::Data:
            if (dlab()) {
                writeDivisorLatch(false, value);
            } else {
                writeThr(value);
            }
            return;
        case Register::InterruptEnable:
            if (dlab()) {
                writeDivisorLatch(true, value);
            } else {
                writeIer(value);
            }
            return;
        case Register::InterruptIdent:
            return;  // FCR: the 8250 has no FIFO
        case Register::LineControl:
            writeLcr(value);
            return;
        case Register::ModemControl:
            writeMcr(value);
            return;
        case Register::LineStatus:
        case Register::ModemStatus:
            return;  // read-only on the 8250
        case Register::Scratch:
            scratch_ = value;
            return;
    }
}

LineSetting Uart8250::receiverSetting(const LineSetting& /*sent*/) const {
    return transmitterSetting();
}

// Divisor 12 with 8N1 gives a bit time of 104,166,667 ps and a character time of 1,041,666,670 ps.
// A character already being shifted keeps the end time its timer was armed with; the next one uses
// the new values.
void Uart8250::settingChanged() {
    setting_.bitTime = bitTime(divisor());
    setting_.format = frameOfLcr(lcr_);
    dataMask_ = static_cast<uint8_t>((1u << setting_.format.dataBits) - 1u);
    characterTime_ = setting_.bitTime * setting_.format.frameBits();
}

void Uart8250::receive(uint8_t data, bool framingError, const LineSetting& /*sent*/) {
    // In loopback the receiver input is cut off from the line.
    if (loopback()) {
        return;
    }
    byteReceived(data, framingError);
}

// In loopback both the old and the new view come from MCR, so a change on the pins sets no delta
// here. It shows once `writeMcr` ends loopback.
void Uart8250::setModemInputs(uint8_t inputs) {
    const uint8_t before = modemInputsNow();
    modemInputs_ = inputs & 0xF0;
    modemInputsChanged(before);
}

uint8_t Uart8250::lsr() const {
    uint8_t v = lineErrors_;
    if (dataReady()) {
        v |= uart::lsr::kDataReady;
    }
    if (!holdingFull_) {
        v |= uart::lsr::kHoldingEmpty;
        // Transmitter empty needs both registers empty; holding empty alone means that one more
        // byte can be queued behind the character being sent.
        if (!shifting_) {
            v |= uart::lsr::kTransmitterEmpty;
        }
    }
    return v;
}

uint8_t Uart8250::msr() const {
    return static_cast<uint8_t>(modemInputsNow() | modemDeltas_);
}

uint8_t Uart8250::readRbr() {
    const bool wasReady = dataReady();
    clearCondition(uart::ier::kReceivedData);
    computeInterrupts();
    // Told only when a byte was really taken, and after the condition is cleared, so `owesRead` is
    // already false when the backend asks.
    if (wasReady && backend_ != nullptr) {
        backend_->receiveBufferRead();
    }
    return rbr_;
}

bool Uart8250::owesRead() const {
    return dataReady() && (ier_ & uart::ier::kReceivedData) != 0 &&
           (mcr_ & uart::mcr::kOut2) != 0 && !loopback();
}

uint8_t Uart8250::readIir() {
    const uint8_t ident = identify();
    // Only the source being reported is acknowledged. With received data and transmitter empty
    // both pending and enabled, this read reports received data and clears nothing; transmitter
    // empty is reported after RBR has been read.
    if (ident == uart::iir::kTransmitterEmpty) {
        clearCondition(uart::ier::kTransmitterEmpty);
        computeInterrupts();
    }
    return ident;
}

uint8_t Uart8250::readLsr() {
    // Taken before the errors are cleared, since the program must see them in this very read.
    const uint8_t v = lsr();
    lineErrors_ = 0;
    clearCondition(uart::ier::kLineStatus);
    computeInterrupts();
    return v;
}

uint8_t Uart8250::readMsr() {
    const uint8_t v = msr();
    modemDeltas_ = 0;
    clearCondition(uart::ier::kModemStatus);
    computeInterrupts();
    return v;
}

void Uart8250::writeThr(uint8_t value) {
    // A write over a full holding register replaces the byte that was waiting.
    thr_ = value;
    holdingFull_ = true;
    // Has to precede the start: an idle transmitter empties THR at once and raises the condition
    // again, which a later clear would lose.
    clearCondition(uart::ier::kTransmitterEmpty);
    startCharacterIfIdle();
    computeInterrupts();
}

void Uart8250::writeIer(uint8_t value) {
    ier_ = value & uart::ier::kWritable;
    // Enabling the interrupt with THR empty raises it even if an earlier IIR read had cleared it,
    // so a driver can start sending from its handler. Disabling a source only masks it; its
    // condition stays.
    if ((ier_ & uart::ier::kTransmitterEmpty) != 0 && !holdingFull_) {
        conditions_ |= uart::ier::kTransmitterEmpty;
    }
    computeInterrupts();
}

void Uart8250::writeLcr(uint8_t value) {
    lcr_ = value;
    settingChanged();
    computeInterrupts();
    if (backend_ != nullptr) {
        backend_->lineSettingsChanged(divisor(), lcr_);
    }
}

void Uart8250::writeMcr(uint8_t value) {
    // Read before MCR changes, because loopback and the tied outputs are part of what the inputs
    // show. `modemInputsChanged` also recomputes the IRQ output, which covers a change of OUT2 or
    // loopback.
    const uint8_t before = modemInputsNow();
    mcr_ = value & uart::mcr::kWritable;
    modemInputsChanged(before);
    if (backend_ != nullptr) {
        backend_->modemControlChanged(mcr_);
    }
}

// Each half takes effect by itself. Going from divisor 12 to 384 low byte first, the backend hears
// 128 and then 384.
void Uart8250::writeDivisorLatch(bool high, uint8_t value) {
    if (high) {
        dlm_ = value;
    } else {
        dll_ = value;
    }
    settingChanged();
    // A byte that waited for the baud generator leaves once it clocks again.
    startCharacterIfIdle();
    computeInterrupts();
    if (backend_ != nullptr) {
        backend_->lineSettingsChanged(divisor(), lcr_);
    }
}

uint8_t Uart8250::modemInputsNow() const {
    if (!loopback()) {
        return modemInputs_;
    }
    // Loopback ties the outputs to the inputs: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
    struct Tie {
        uint8_t output;
        uint8_t input;
    };
    static constexpr Tie kTies[] = {{uart::mcr::kRts, uart::msr::kCts},
                                    {uart::mcr::kDtr, uart::msr::kDsr},
                                    {uart::mcr::kOut1, uart::msr::kRi},
                                    {uart::mcr::kOut2, uart::msr::kDcd}};
    uint8_t v = 0;
    for (const Tie& tie : kTies) {
        if ((mcr_ & tie.output) != 0) {
            v |= tie.input;
        }
    }
    return v;
}

void Uart8250::modemInputsChanged(uint8_t before) {
    const uint8_t now = modemInputsNow();
    const uint8_t changed = before ^ now;
    // CTS, DSR and DCD report any change, each in the delta bit four places below its input.
    constexpr uint8_t kEitherEdge = uart::msr::kCts | uart::msr::kDsr | uart::msr::kDcd;
    static_assert(uart::msr::kCts >> 4 == uart::msr::kDeltaCts &&
                  uart::msr::kDcd >> 4 == uart::msr::kDeltaDcd);
    // CTS going from on to off changes 0x10, which sets delta bit 0x01. Deltas add up until MSR is
    // read.
    modemDeltas_ = static_cast<uint8_t>(modemDeltas_ | ((changed & kEitherEdge) >> 4));
    // RI reports only its trailing edge, the end of a ring.
    if ((before & uart::msr::kRi) != 0 && (now & uart::msr::kRi) == 0) {
        modemDeltas_ |= uart::msr::kTrailingEdgeRi;
    }
    if (modemDeltas_ != 0) {
        conditions_ |= uart::ier::kModemStatus;
    }
    computeInterrupts();
}

// Callers go through `startCharacterIfIdle`, which ensures a full THR, an idle shift register and
// a divisor other than 0. The interrupt output is left for the caller to recompute.
void Uart8250::startCharacter() {
    shift_ = static_cast<uint8_t>(thr_ & dataMask_);
    holdingFull_ = false;
    shifting_ = true;
    conditions_ |= uart::ier::kTransmitterEmpty;
    // Fixed at the start, so an MCR write in mid-character does not redirect the byte.
    shiftLooped_ = loopback();
    if (!shiftLooped_ && line_ != nullptr) {
        line_->transmit(this, shift_, setting_);
    }
    shiftTimer_.arm(machine_.now() + characterTime_);
}

void Uart8250::characterSent() {
    // Cleared first, because `startCharacterIfIdle` tests it; a byte waiting in THR then follows
    // without a gap.
    shifting_ = false;
    if (shiftLooped_) {
        byteReceived(shift_, false);
    }
    startCharacterIfIdle();
    computeInterrupts();
}

void Uart8250::byteReceived(uint8_t data, bool framingError) {
    if (divisor() == 0) {
        return;  // the receiver is not clocked
    }
    // Tested before the condition is set below, otherwise each byte would count as an overrun.
    if (dataReady()) {
        // The new byte replaces the one that was never read.
        lineErrors_ |= uart::lsr::kOverrunError;
        ++overruns_;
    }
    rbr_ = data;
    conditions_ |= uart::ier::kReceivedData;
    if (framingError) {
        lineErrors_ |= uart::lsr::kFramingError;
        // A line held low reads as all-zero data without a valid stop bit, which is reported as a
        // break as well as a framing error.
        if (data == 0) {
            lineErrors_ |= uart::lsr::kBreakInterrupt;
        }
    }
    if (lineErrors_ != 0) {
        conditions_ |= uart::ier::kLineStatus;
    }
    computeInterrupts();
}

}  // namespace pc
