/*
 * Stands between the modem core and the serial line, and lets the fuzz input decide what reaches
 * the PC. The core's characters come through transmit(), which spends two input bytes on each one
 * it handles. Bytes of the input's own wait in a queue sorted by time, with one timer armed for
 * its front. Both paths end in put().
 */
#include "mutating_modem.h"

#include <algorithm>

namespace fuzz {

namespace {

constexpr uint8_t kSuccessByte = 20;
constexpr uint8_t kMostTimedBytes = 16;
constexpr pc::Picos kTimedUnit = 5 * pc::kPicosPerMilli;
constexpr pc::Picos kSilenceUnit = 20 * pc::kPicosPerMilli;

enum Operation : uint8_t { kPass = 0, kReplace = 4, kDrop, kFollow, kSilence, kOperations };

uint8_t made(uint8_t byte) {
    // 20 (0x14) becomes 0x94.
    return byte == kSuccessByte ? static_cast<uint8_t>(byte | 0x80) : byte;
}

}  // namespace

MutatingModem::MutatingModem(pc::Machine& machine, pc::SerialLine& line,
                             const modem::Settings& settings, InputBytes& input)
    : machine_(machine),
      line_(line),
      input_(input),
      extraTimer_(machine, [this] { sendExtra(); }),
      core_(machine, settings, *this, modem::embeddedLoader(), modem::embeddedModemCode()) {
    // Up to 15 timed bytes, each taking three input bytes: two for the time, at most 65535 * 5 ms
    // or about 328 s ahead, and one for the value.
    const uint8_t timed = input_.next() % kMostTimedBytes;
    std::vector<Timed> bytes;
    for (uint8_t i = 0; i < timed; ++i) {
        const pc::Picos at = machine_.now() + input_.next16() * kTimedUnit;
        bytes.push_back(Timed{at, made(input_.next())});
    }
    std::stable_sort(bytes.begin(), bytes.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });
    extra_.assign(bytes.begin(), bytes.end());
    if (!extra_.empty()) {
        extraTimer_.arm(extra_.front().at);
    }
    // Started last, so that whatever the core sends draws its operations from the input after the
    // timed bytes.
    core_.start();
}

pc::LineSetting MutatingModem::receiverSetting(const pc::LineSetting& sent) const {
    return autobaud_ ? sent : setting_;
}

void MutatingModem::receive(uint8_t data, bool framingError, const pc::LineSetting& sent) {
    core_.receive(data, framingError, pc::rateOf(receiverSetting(sent).bitTime));
}

void MutatingModem::transmit(uint8_t byte) {
    // A silenced character spends no input. Timed bytes bypass this check and still go out.
    if (machine_.now() < silentUntil_) {
        return;
    }
    // Remainders 0 to 3 pass the character on, as does an exhausted input; 13 gives 5, a drop.
    const auto operation =
        static_cast<uint8_t>(input_.empty() ? kPass : input_.next() % kOperations);
    const uint8_t argument = input_.next();
    switch (operation) {
        case kReplace:
            put(made(argument));
            break;
        case kDrop:
            break;
        case kFollow: {
            put(byte);
            // Ten bit times leave room for the character just put: start, eight data and stop
            // bits.
            const pc::Picos after = machine_.now() + 10 * setting_.bitTime;
            auto at = std::upper_bound(extra_.begin(), extra_.end(), after,
                                       [](pc::Picos t, const Timed& e) { return t < e.at; });
            extra_.insert(at, Timed{after, made(argument)});
            // The new byte may now be the earliest, so the timer is set again.
            extraTimer_.arm(extra_.front().at);
            break;
        }
        case kSilence:
            put(byte);
            // From 20 ms for argument 0 to 5.12 s for 255.
            silentUntil_ = machine_.now() + (1 + argument) * kSilenceUnit;
            break;
        default:
            put(byte);
            break;
    }
}

void MutatingModem::put(uint8_t byte) {
    line_.transmit(this, byte, setting_);
}

void MutatingModem::sendExtra() {
    while (!extra_.empty() && extra_.front().at <= machine_.now()) {
        put(extra_.front().byte);
        extra_.pop_front();
    }
    if (!extra_.empty()) {
        extraTimer_.arm(extra_.front().at);
    }
}

void MutatingModem::setRate(int32_t bitsPerSecond, bool autobaud) {
    setting_.bitTime = pc::bitTimeAt(bitsPerSecond);
    autobaud_ = autobaud;
}

}  // namespace fuzz
