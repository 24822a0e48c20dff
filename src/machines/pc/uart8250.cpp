#include "machines/pc/uart8250.h"

#include "platform/uart8250_registers.h"

namespace pc {

using uart::Register;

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

Uart8250::Uart8250(Machine& machine, uint8_t irq, IrqOutputWire* irqOutput)
    : machine_(machine),
      irq_(irq),
      irqOutput_(irqOutput),
      shiftTimer_(machine, [this] { characterSent(); }) {
    settingChanged();
}

Uart8250::~Uart8250() = default;

bool Uart8250::firstAccess() {
    accessed_ = true;
    missing_ = backend_ != nullptr && !backend_->firstAccess();
    return !missing_;
}

uint8_t Uart8250::portRead(uint16_t offset) {
    if (!noteAccess()) {
        return 0xFF;
    }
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
    if (!noteAccess()) {
        return;
    }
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

void Uart8250::settingChanged() {
    setting_.bitTime = bitTime(divisor());
    setting_.format = frameOfLcr(lcr_);
}

void Uart8250::receive(uint8_t data, bool framingError, const LineSetting& /*sent*/) {
    // In loopback the receiver input is cut off from the line.
    if (loopback()) {
        return;
    }
    byteReceived(data, framingError);
}

void Uart8250::setModemInputs(uint8_t inputs) {
    const uint8_t before = modemInputsNow();
    modemInputs_ = inputs & 0xF0;
    modemInputsChanged(before);
}

uint8_t Uart8250::lsr() const {
    uint8_t v = lineErrors_;
    if (dataReady_) {
        v |= uart::lsr::kDataReady;
    }
    if (!holdingFull_) {
        v |= uart::lsr::kHoldingEmpty;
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
    const bool wasReady = dataReady_;
    dataReady_ = false;
    computeInterrupts();
    if (wasReady && backend_ != nullptr) {
        backend_->receiveBufferRead();
    }
    return rbr_;
}

bool Uart8250::owesRead() const {
    return dataReady_ && (ier_ & uart::ier::kReceivedData) != 0 && (mcr_ & uart::mcr::kOut2) != 0 &&
           !loopback();
}

uint8_t Uart8250::readIir() {
    const uint8_t ident = identify();
    if (ident == uart::iir::kTransmitterEmpty) {
        transmitterEmptyPending_ = false;
        computeInterrupts();
    }
    return ident;
}

uint8_t Uart8250::readLsr() {
    const uint8_t v = lsr();
    lineErrors_ = 0;
    computeInterrupts();
    return v;
}

uint8_t Uart8250::readMsr() {
    const uint8_t v = msr();
    modemDeltas_ = 0;
    computeInterrupts();
    return v;
}

void Uart8250::writeThr(uint8_t value) {
    // A write over a full holding register replaces the byte that was waiting.
    thr_ = value;
    holdingFull_ = true;
    transmitterEmptyPending_ = false;
    startCharacterIfIdle();
    computeInterrupts();
}

void Uart8250::writeIer(uint8_t value) {
    ier_ = value & uart::ier::kWritable;
    if ((ier_ & uart::ier::kTransmitterEmpty) != 0 && !holdingFull_) {
        transmitterEmptyPending_ = true;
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
    const uint8_t before = modemInputsNow();
    mcr_ = value & uart::mcr::kWritable;
    modemInputsChanged(before);
    if (backend_ != nullptr) {
        backend_->modemControlChanged(mcr_);
    }
}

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

bool Uart8250::dlab() const {
    return (lcr_ & uart::lcr::kDlab) != 0;
}

bool Uart8250::loopback() const {
    return (mcr_ & uart::mcr::kLoopback) != 0;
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
    modemDeltas_ = static_cast<uint8_t>(modemDeltas_ | ((changed & kEitherEdge) >> 4));
    // RI reports only its trailing edge, the end of a ring.
    if ((before & uart::msr::kRi) != 0 && (now & uart::msr::kRi) == 0) {
        modemDeltas_ |= uart::msr::kTrailingEdgeRi;
    }
    computeInterrupts();
}

void Uart8250::startCharacterIfIdle() {
    if (shifting_ || !holdingFull_ || divisor() == 0) {
        return;
    }
    const LineSetting& setting = transmitterSetting();
    const uint8_t mask = static_cast<uint8_t>((1u << setting.format.dataBits) - 1u);
    shift_ = static_cast<uint8_t>(thr_ & mask);
    holdingFull_ = false;
    shifting_ = true;
    transmitterEmptyPending_ = true;
    shiftLooped_ = loopback();
    if (!shiftLooped_ && line_ != nullptr) {
        line_->transmit(this, shift_, setting);
    }
    shiftTimer_.arm(machine_.now() + setting.bitTime * setting.format.frameBits());
}

void Uart8250::characterSent() {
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
    if (dataReady_) {
        // The new byte replaces the one that was never read.
        lineErrors_ |= uart::lsr::kOverrunError;
        ++overruns_;
    }
    rbr_ = data;
    dataReady_ = true;
    if (framingError) {
        lineErrors_ |= uart::lsr::kFramingError;
        if (data == 0) {
            lineErrors_ |= uart::lsr::kBreakInterrupt;
        }
    }
    computeInterrupts();
}

uint8_t Uart8250::identify() const {
    if ((ier_ & uart::ier::kLineStatus) != 0 && lineErrors_ != 0) {
        return uart::iir::kLineStatus;
    }
    if ((ier_ & uart::ier::kReceivedData) != 0 && dataReady_) {
        return uart::iir::kReceivedData;
    }
    if ((ier_ & uart::ier::kTransmitterEmpty) != 0 && transmitterEmptyPending_) {
        return uart::iir::kTransmitterEmpty;
    }
    if ((ier_ & uart::ier::kModemStatus) != 0 && modemDeltas_ != 0) {
        return uart::iir::kModemStatus;
    }
    return uart::iir::kNonePending;
}

void Uart8250::computeInterrupts() {
    // Whether identify() would report anything, without working out which.
    const bool pending = ((ier_ & uart::ier::kLineStatus) != 0 && lineErrors_ != 0) ||
                         ((ier_ & uart::ier::kReceivedData) != 0 && dataReady_) ||
                         ((ier_ & uart::ier::kTransmitterEmpty) != 0 && transmitterEmptyPending_) ||
                         ((ier_ & uart::ier::kModemStatus) != 0 && modemDeltas_ != 0);
    const bool level = pending && (mcr_ & uart::mcr::kOut2) != 0 && !loopback();
    if (level == irqLevel_) {
        return;
    }
    irqLevel_ = level;
    if (irqOutput_ != nullptr) {
        irqOutput_->irqOutput(irq_, level);
    } else {
        machine_.pic().setLine(irq_, level);
    }
}

}  // namespace pc
