/*
 * Plays the modem's side of the handshake as a state machine driven by the bytes that reach the
 * scripted peer. The answer at the front of the queue decides what goes back; it is removed once a
 * go command or refusal is complete, and the machine then waits for the next wake sequence. With
 * no answer queued, arriving bytes are ignored.
 */
#include "modem_double.h"

#include "download/handshake.h"
#include "protocol/protocol.h"

namespace download_test {

HandshakeAnswer goodAnswer() {
    HandshakeAnswer answer;
    answer.ack = AckValues[1];
    answer.echo = SyncByte;
    answer.identity = {kCountryAlwaysAccepted, 13, 0, 0xA5};
    return answer;
}

// The callback holds this, so the double must outlive the run that delivers bytes to it.
ModemDouble::ModemDouble(DownloadRig& rig) : rig_(rig) {
    rig_.peer().onArrival(
        [this](const pc::ScriptedPeer::Arrival& arrival) { arrived(arrival.data); });
}

void ModemDouble::sendAfter(pc::Picos delay, const std::vector<uint8_t>& bytes, uint16_t divisor) {
    if (!bytes.empty()) {
        rig_.peer().sendAt(rig_.now() + delay, bytes, pc::lineSetting8N1(divisor));
    }
}

void ModemDouble::arrived(uint8_t data) {
    if (answers_.empty()) {
        return;
    }
    const HandshakeAnswer& answer = answers_.front();
    const uint16_t operatorDivisor = rig_.operatorDivisor();
    switch (step_) {
        case Step::Wake:
            // Wake bytes are counted, not compared.
            if (++wakeBytes_ < sizeof WakeSequence) {
                return;
            }
            sendAfter(kMillisecond, answer.bytesBeforeAck, operatorDivisor);
            if (answer.ack) {
                sendAfter(kMillisecond, {*answer.ack}, operatorDivisor);
            }
            // The receiver changes rate even without an acknowledgement, because the program sends
            // its sync byte regardless.
            rig_.peer().setReceiver(pc::lineSetting8N1(kSyncSendDivisor));
            step_ = Step::Sync;
            return;
        case Step::Sync:
            if (answer.echo) {
                sendAfter(answer.echoDelay, {*answer.echo}, kSyncEchoDivisor);
            }
            // The identity follows the echo, queued behind it, at the operator's rate.
            sendAfter(answer.echoDelay + 20 * kMillisecond, answer.identity, operatorDivisor);
            rig_.peer().setReceiver(pc::lineSetting8N1(operatorDivisor));
            closings_.emplace_back();
            step_ = Step::Closing;
            return;
        case Step::Closing:
            closings_.back().push_back(data);
            // The refusal value counts only as the first byte; later in a go command it is
            // ordinary data.
            if (closings_.back().size() == 1 && data == kRefusalByte) {
                step_ = Step::Done;
            } else if (closings_.back().size() == 3) {
                for (size_t i = 0; i < answer.afterGo.size(); ++i) {
                    // With the default 20 ms delay, two reports start 20 ms and 40 ms after the go
                    // command.
                    sendAfter(answer.afterGoDelay * static_cast<pc::Picos>(i + 1),
                              {answer.afterGo[i]}, operatorDivisor);
                }
                step_ = Step::Done;
            }
            if (step_ == Step::Done) {
                // This ends the life of the answer reference, so nothing below may use it.
                answers_.pop_front();
                step_ = Step::Wake;
                wakeBytes_ = 0;
            }
            return;
        case Step::Done:
            return;
    }
}

}  // namespace download_test
