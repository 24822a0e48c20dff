// Drives the modem core through its transport on a machine of its own in virtual time, with
// nothing on the machine's bus: the test plays the program's side of the line, the rig keeps
// every character the modem sends with its time and rate.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machines/pc/console.h"
#include "machines/pc/machine.h"
#include "modem/core.h"
#include "records.h"

namespace modem::test {

inline Picos ms(int64_t n) {
    return n * pc::kPicosPerMilli;
}

inline Picos charTime(int32_t rate) {
    return 10 * pc::bitTime(static_cast<uint16_t>(115200 / rate));
}

class CoreRig : public Transport {
  public:
    struct Sent {
        Picos at;
        uint8_t byte;
        int32_t rate;
    };

    explicit CoreRig(const std::string& options = "", std::vector<uint8_t> loader = smallImage(1),
                     std::vector<uint8_t> modemCode = smallImage(2, 120))
        : machine(pc::MachineConfig{}, std::make_unique<pc::CapturedConsole>()),
          loaderBytes(std::move(loader)),
          modemCodeBytes(std::move(modemCode)) {
        if (const fwx::Status parsed = parseOptions(options, settings); !parsed) {
            throw std::runtime_error(parsed.failure().message);
        }
        loaderBlock = {loaderBytes.data(), static_cast<uint16_t>(loaderBytes.size())};
        modemCodeBlock = {modemCodeBytes.data(), static_cast<uint16_t>(modemCodeBytes.size())};
        core = std::make_unique<ModemCore>(machine, settings, *this, Payload{&loaderBlock, 1},
                                           Payload{&modemCodeBlock, 1});
        core->start();
    }

    Picos now() const { return machine.now(); }
    void transmit(uint8_t byte) override { sent.push_back({now(), byte, rate_}); }
    void setRate(int32_t rate, bool autobaud) override {
        rate_ = rate;
        autobaud_ = autobaud;
    }

    // Lets the modem's timers run up to `until`.
    void runUntil(Picos until) { machine.advanceTo(until); }
    void wait(Picos span) { runUntil(now() + span); }

    // The program sends `bytes` back to back at `rate`, starting now. A receiver at another
    // rate gets a framing error, as the line would give it.
    void deliver(const std::vector<uint8_t>& bytes, int32_t rate) {
        for (const uint8_t byte : bytes) {
            runUntil(now() + charTime(rate));
            const bool match = autobaud_ || rate == rate_;
            core->receive(match ? byte : static_cast<uint8_t>(~byte), !match,
                          autobaud_ ? rate : rate_);
        }
    }

    // As deliver, but obeys the modem's XOFF and XON as the program's link does: a byte is not
    // started while the last flow byte the modem sent is XOFF. Gives up after `patience`.
    bool deliverPaced(const std::vector<uint8_t>& bytes, int32_t rate, Picos patience) {
        for (const uint8_t byte : bytes) {
            const Picos giveUp = now() + patience;
            while (paused()) {
                if (now() >= giveUp) {
                    return false;
                }
                wait(ms(1));
            }
            deliver({byte}, rate);
        }
        return true;
    }

    bool paused() {
        for (; flowScanned_ < sent.size(); ++flowScanned_) {
            const uint8_t b = sent[flowScanned_].byte;
            if (b == kXoff || b == kXon) {
                paused_ = b == kXoff;
            }
        }
        return paused_;
    }

    // Sent bytes since `from` (an index into sent).
    std::vector<uint8_t> sentBytes(size_t from = 0) const {
        std::vector<uint8_t> out;
        for (size_t i = from; i < sent.size(); ++i) {
            out.push_back(sent[i].byte);
        }
        return out;
    }

    // Plays the program's side of one handshake at `rate` up to the identity reply, as the
    // program times it; returns the index of the identity's first byte in sent.
    size_t handshakeToIdentity(int32_t rate) {
        deliver(std::vector<uint8_t>(std::begin(WakeSequence), std::end(WakeSequence)), rate);
        wait(ms(20));
        deliver({SyncByte}, kSyncRate);
        const size_t echoAt = sent.size();
        wait(ms(400));
        return echoAt + 1;
    }

    // A whole stage: handshake, go command, erase, stream; returns the verdict byte or -1.
    int stage(int32_t rate, uint8_t phase, const uint8_t pair[2],
              const std::vector<uint8_t>& image) {
        handshakeToIdentity(rate);
        deliver({phase, pair[0], pair[1]}, rate);
        wait(ms(1500));
        deliver(image, rate);
        const size_t verdictAt = sent.size();
        wait(ms(1000));
        return sent.size() > verdictAt ? sent[verdictAt].byte : -1;
    }

    pc::Machine machine;
    Settings settings;
    std::vector<uint8_t> loaderBytes;
    std::vector<uint8_t> modemCodeBytes;
    ImageBlock loaderBlock{};
    ImageBlock modemCodeBlock{};
    std::unique_ptr<ModemCore> core;
    std::vector<Sent> sent;

  private:
    int32_t rate_ = 0;
    bool autobaud_ = false;
    size_t flowScanned_ = 0;
    bool paused_ = false;
};

}  // namespace modem::test
