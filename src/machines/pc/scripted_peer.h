// A peer for tests at the far end of a serial line: it sends given bytes from given times at
// given rates, back to back, and records every character that arrives with its time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "machines/pc/line.h"
#include "machines/pc/machine.h"

namespace pc {

// The setting of an 8N1 side at an 8250 divisor (12 is 9,600 bit/s).
LineSetting lineSetting8N1(uint16_t divisor);

class ScriptedPeer : public LineEndpoint {
  public:
    struct Arrival {
        uint8_t data = 0;
        bool framingError = false;
        Picos at = 0;  // when the stop bit was sampled
    };

    // Connects itself as the far side of `line`, whose PC side is `pcSide`.
    ScriptedPeer(Machine& machine, SerialLine& line, LineEndpoint* pcSide, LineSetting receiver);
    ~ScriptedPeer() override;
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Sends `bytes` at `setting`, the first at `at` (or as soon as what was queued before has
    // gone), the others back to back.
    void sendAt(Picos at, const std::vector<uint8_t>& bytes, LineSetting setting);
    // Sends `bytes` at the receiver's setting as soon as possible.
    void send(const std::vector<uint8_t>& bytes);

    void setReceiver(LineSetting setting) { receiver_ = setting; }
    // Called for every arrival, after it is recorded (a peer that answers what it gets).
    void onArrival(std::function<void(const Arrival&)> hook) { hook_ = std::move(hook); }

    const std::vector<Arrival>& arrivals() const { return arrivals_; }
    // The data bytes that arrived without a framing error.
    std::vector<uint8_t> intactBytes() const;
    // True while bytes are still waiting to be sent.
    bool sending() const { return !queue_.empty(); }

    LineSetting receiverSetting(const LineSetting& /*sent*/) const override { return receiver_; }
    void receive(uint8_t data, bool framingError, const LineSetting& sent) override;

  private:
    struct Pending {
        Picos at;
        uint8_t data;
        LineSetting setting;
    };
    void sendNext();
    void armNext();

    Machine& machine_;
    SerialLine& line_;
    LineSetting receiver_;
    EventTimer timer_;
    std::deque<Pending> queue_;
    Picos lineFreeAt_ = 0;
    std::vector<Arrival> arrivals_;
    std::function<void(const Arrival&)> hook_;
};

}  // namespace pc
