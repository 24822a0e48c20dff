// The transmit and receive rings and the UART interrupt service.
//
// Each ring has one writer per position: TxRing.writePos the foreground; TxRing.readPos
// linkKick and linkIsr, handed over through txBusy (linkKick moves it only while txBusy is 0,
// and no transmitter-empty interrupt is pending then); RxRing.writePos linkIsr and
// RxRing.readPos the foreground. A byte is stored before the position that makes it visible
// is advanced.
#include "platform/platform.h"
#include "platform/uart8250_registers.h"
#include "protocol/protocol.h"
#include "runrecords/records.h"
#include "seriallink/link.h"
#include "seriallink/link_state.h"

QueuesState Queues;

namespace {

constexpr uint16_t nextTx(uint16_t pos) {
    return static_cast<uint16_t>((pos + 1u) % kTxRingSize);
}
constexpr uint16_t nextRx(uint16_t pos) {
    return static_cast<uint16_t>((pos + 1u) % kRxRingSize);
}

uint16_t uartPort(uart::Register r) {
    return uart::port(LinkSettings.basePort, r);
}

// Hands the next queued byte to the transmitter. False when the peer has paused the line or
// nothing waits.
bool transmitNext() {
    if (peerPaused.load() == 1) {
        return false;
    }
    const uint16_t read = TxRing.readPos.load();
    if (read == TxRing.writePos.load()) {
        return false;
    }
    txBusy.store(1);
    const uint8_t byte = TxRing.storage[read];
    TxRing.readPos.store(nextTx(read));
    portWrite(uartPort(uart::Register::Data), byte);
    return true;
}

// Hands the next queued byte to the transmitter, or lets it go idle.
void serveTransmitterEmpty() {
    if (!transmitNext()) {
        txBusy.store(0);
    }
}

// Takes the received byte: flow control once it is honoured, else into RxRing.
void serveReceivedData() {
    const uint8_t byte = portRead(uartPort(uart::Register::Data));
    if (honourPeerFlowControl.load() == 1) {
        if (byte == kXoff) {
            peerPaused.store(1);
            return;
        }
        if (byte == kXon) {
            peerPaused.store(0);
            return;
        }
    }
    const uint16_t write = RxRing.writePos.load();
    const uint16_t next = nextRx(write);
    if (next == RxRing.readPos.load()) {
        // 2,047 bytes wait unread: the newest byte is dropped and counted, so that the bytes
        // already queued keep their order and none of them is lost.
        const uint16_t dropped = RxRing.dropped.load();
        if (dropped != UINT16_MAX) {
            RxRing.dropped.store(static_cast<uint16_t>(dropped + 1u));
        }
        return;
    }
    RxRing.storage[write] = byte;
    RxRing.writePos.store(next);
}

}  // namespace

bool linkQueueByte(uint8_t byte) {
    const uint16_t write = TxRing.writePos.load();
    TxRing.storage[write] = byte;
    const uint16_t next = nextTx(write);
    TxRing.writePos.store(next);
    const uint16_t read = TxRing.readPos.load();
    uint16_t free = static_cast<uint16_t>(read - next);
    if (read < next) {
        free = static_cast<uint16_t>(free + kTxRingSize);
    }
    return free < kTxRingSize - kSendWindow;
}

void linkKick() {
    if (txBusy.load() == 1) {
        return;
    }
    transmitNext();
}

int16_t linkSendByte(uint16_t value) {
    if (linkQueueByte(static_cast<uint8_t>(value & 0xFFu))) {
        return LINK_NOT_MOVED;
    }
    linkKick();
    return LINK_MOVED;
}

int16_t linkReceiveByte(uint8_t& destination) {
    const uint16_t read = RxRing.readPos.load();
    if (read == RxRing.writePos.load()) {
        return LINK_NOT_MOVED;
    }
    destination = RxRing.storage[read];
    RxRing.readPos.store(nextRx(read));
    return LINK_MOVED;
}

uint16_t linkTxPending() {
    const uint16_t read = TxRing.readPos.load();
    const uint16_t write = TxRing.writePos.load();
    return static_cast<uint16_t>((write - read + kTxRingSize) % kTxRingSize);
}

uint16_t linkRxDropped() {
    return RxRing.dropped.load();
}

void linkIsr() {
    // Every pending condition is served before the one end of interrupt: the 8259 is
    // edge-triggered, and the UART's output only falls, ready for the next edge, once IIR
    // reports nothing pending.
    for (;;) {
        const uint8_t ident =
            portRead(uartPort(uart::Register::InterruptIdent)) & uart::iir::kIdentMask;
        if ((ident & uart::iir::kNonePending) != 0) {
            break;
        }
        if ((ident & uart::iir::kTransmitterEmptyBit) != 0) {
            serveTransmitterEmpty();
            continue;
        }
        if ((ident & uart::iir::kReceivedDataBit) != 0) {
            serveReceivedData();
            continue;
        }
        break;
    }
    portWrite(pic::kCommandPort, pic::command::kNonSpecificEoi);
}

void queuesReset() {
    Queues = QueuesState{};
}
