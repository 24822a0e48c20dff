/*
 * Sends queued bytes over a serial line one timer event at a time and records what arrives. The
 * timer stands for the front of the queue alone: sendNext transmits that byte, notes when the line
 * is free again and arms for the next. Bytes leave in the order queued, even if a later one has an
 * earlier time.
 */
#include "machines/pc/scripted_peer.h"

#include <algorithm>
#include <utility>

namespace pc {

LineSetting lineSetting8N1(uint16_t divisor) {
    LineSetting s;
    s.bitTime = bitTime(divisor);
    return s;
}

ScriptedPeer::ScriptedPeer(Machine& machine, SerialLine& line, LineEndpoint* pcSide,
                           LineSetting receiver)
    : machine_(machine), line_(line), receiver_(receiver), timer_(machine, [this] { sendNext(); }) {
    line_.connect(pcSide, this);
}

ScriptedPeer::~ScriptedPeer() = default;

void ScriptedPeer::sendAt(Picos at, const std::vector<uint8_t>& bytes, LineSetting setting) {
    for (uint8_t b : bytes) {
        queue_.push_back({at, b, setting});
    }
    armNext();
}

void ScriptedPeer::send(const std::vector<uint8_t>& bytes) {
    sendAt(0, bytes, receiver_);
}

std::vector<uint8_t> ScriptedPeer::intactBytes() const {
    std::vector<uint8_t> bytes;
    for (const Arrival& a : arrivals_) {
        if (!a.framingError) {
            bytes.push_back(a.data);
        }
    }
    return bytes;
}

void ScriptedPeer::receive(uint8_t data, bool framingError, const LineSetting& /*sent*/) {
    arrivals_.push_back({data, framingError, machine_.now()});
    if (hook_) {
        hook_(arrivals_.back());
    }
}

void ScriptedPeer::armNext() {
    if (queue_.empty()) {
        return;
    }
    // The latest of the three times wins, so the 0 that send passes means as soon as the line is
    // free. Arming again just moves a pending timer.
    timer_.arm(std::max({queue_.front().at, lineFreeAt_, machine_.now()}));
}

void ScriptedPeer::sendNext() {
    if (queue_.empty()) {
        return;
    }
    const Pending p = queue_.front();
    queue_.pop_front();
    line_.transmit(this, p.data, p.setting);
    // Set before armNext, which reads it: a 10-bit frame holds the line for 10 bit times.
    lineFreeAt_ = machine_.now() + p.setting.bitTime * p.setting.format.frameBits();
    armNext();
}

}  // namespace pc
