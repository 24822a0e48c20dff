// The handshake wakes the modem at the operator's rate, proves the line with a sync byte sent
// at 19,200 bit/s and echoed at 9,600 bit/s, reads the modem's identity and answers with a go
// command or a refusal. It prints nothing; its result is the status the caller stores.
#include "download/handshake.h"

#include "download/acceptance.h"
#include "download/download.h"
#include "download/modem_byte.h"
#include "protocol/protocol.h"
#include "runrecords/records.h"
#include "seriallink/link.h"

namespace {

// The module's run state: downloadReset puts a fresh one in place. Each flag is set by the
// first reply that carries an accepted platform or country, and never cleared within a run:
// the second handshake of a run accepts whatever identity the loader reports.
struct HandshakeState {
    int16_t platformAccepted = 0;
    int16_t countryAccepted = 0;
};
HandshakeState handshakeState;

// The reply: the acknowledgement value, then the identity.
constexpr uint8_t kReplyLength = 5;
constexpr uint8_t kReplyAck = 0;
constexpr uint8_t kReplyCountry = 1;
constexpr uint8_t kReplyPlatform = 2;
constexpr uint8_t kReplyReserved = 3;

bool isAckValue(uint8_t byte) {
    for (const uint8_t ack : AckValues) {
        if (byte == ack) {
            return true;
        }
    }
    return false;
}

bool budgetLeft() {
    return TickTimers.ticksTimeout.load() > 0;
}

void applyDivisor(uint8_t divisor) {
    LinkSettings.divisor = divisor;
    linkApplyDivisor();
}

// Bytes other than an acknowledgement (line noise, leftovers of an earlier exchange) are
// dropped. Returns true when an acknowledgement arrived within the budget.
bool awaitAck(uint8_t& ack) {
    while (budgetLeft()) {
        uint8_t byte = 0;
        if (linkReceiveByte(byte) == LINK_MOVED && isAckValue(byte)) {
            ack = byte;
            return true;
        }
    }
    return false;
}

// Returns true when the first byte taken after the discard window is the sync byte and the
// budget has not run out by the time it was compared: an echo caught at the instant of expiry
// counts as none.
bool syncEchoed() {
    while (budgetLeft()) {
        uint8_t echo = 0;
        if (linkReceiveByte(echo) == LINK_MOVED) {
            return echo == SyncByte && budgetLeft();
        }
    }
    return false;
}

void checkIdentity(const uint8_t* reply) {
    const int16_t platform = signExtendByte(reply[kReplyPlatform]);
    for (const int16_t accepted : PlatformTable) {
        if (platform == accepted) {
            handshakeState.platformAccepted = 1;
        }
    }
    const int16_t country = signExtendByte(reply[kReplyCountry]);
    if (reply[kReplyCountry] == kCountryAlwaysAccepted) {
        handshakeState.countryAccepted = 1;
    }
    for (const int16_t accepted : CountryTable) {
        if (country == accepted) {
            handshakeState.countryAccepted = 1;
        }
    }
}

}  // namespace

StatusNumber handshake(int16_t phaseCode, int16_t commandSelect) {
    uint8_t reply[kReplyLength] = {kUnfilledReplyByte, kUnfilledReplyByte, kUnfilledReplyByte,
                                   kUnfilledReplyByte, kUnfilledReplyByte};
    TickTimers.ticksTimeout.store(kHandshakeBudgetTicks);
    for (const uint8_t byte : WakeSequence) {
        linkSendByte(byte);
    }
    // Without an acknowledgement the sync byte still goes out; the echo then fails and the
    // handshake ends when the budget does.
    awaitAck(reply[kReplyAck]);

    const uint8_t operatorDivisor = LinkSettings.divisor;
    applyDivisor(kSyncSendDivisor);
    linkSendByte(SyncByte);
    TickTimers.ticksDelay.store(kSyncDiscardTicks);
    while (TickTimers.ticksDelay.load() > 0) {
        uint8_t dropped = 0;
        linkReceiveByte(dropped);
    }
    applyDivisor(kSyncEchoDivisor);
    if (!syncEchoed()) {
        // Every failure of the line check takes the whole budget, and the link stays at
        // 9,600 bit/s: the run ends after this phase.
        while (budgetLeft()) {
        }
        return ST_HANDSHAKE_FAILED;
    }
    applyDivisor(operatorDivisor);

    uint8_t held = kReplyCountry;
    while (held < kReplyLength && budgetLeft()) {
        if (linkReceiveByte(reply[held]) == LINK_MOVED) {
            ++held;
        }
    }

    checkIdentity(reply);
    if (handshakeState.platformAccepted == 1 && handshakeState.countryAccepted == 1 &&
        reply[kReplyReserved] == 0) {
        const uint8_t* const pair = commandSelect == kModemCodeStage.commandSelect
                                        ? ModemCodeCommandPair
                                        : LoaderCommandPair;
        linkSendByte(static_cast<uint16_t>(static_cast<uint16_t>(phaseCode) & 0xFFu));
        linkSendByte(pair[0]);
        linkSendByte(pair[1]);
        return ST_HANDSHAKE_DONE;
    }
    linkSendByte(kRefusalByte);
    if (handshakeState.platformAccepted == 0) {
        return ST_BAD_PLATFORM;
    }
    if (handshakeState.countryAccepted == 0) {
        return ST_BAD_COUNTRY;
    }
    return ST_HANDSHAKE_FAILED;
}

void downloadReset() {
    handshakeState = HandshakeState{};
}
