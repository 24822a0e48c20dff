#include "machines/pc/line.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>

#include "machines/pc/machine.h"

namespace pc {

namespace {

bool parityBit(const FrameFormat& f, uint8_t data) {
    uint8_t ones = 0;
    for (uint8_t i = 0; i < f.dataBits; ++i) {
        ones = static_cast<uint8_t>(ones + ((static_cast<unsigned>(data) >> i) & 1u));
    }
    switch (f.parity) {
        case FrameFormat::Parity::Odd:
            return (ones & 1u) == 0;
        case FrameFormat::Parity::Even:
            return (ones & 1u) != 0;
        case FrameFormat::Parity::Mark:
            return true;
        case FrameFormat::Parity::Space:
        case FrameFormat::Parity::None:
            return false;
    }
    return false;
}

// The level of bit `k` of a character's frame: true is mark (1), false is space (0).
bool frameBit(const LineCharacter& c, uint32_t k) {
    const FrameFormat& f = c.setting.format;
    if (k == 0) {
        return false;  // start bit
    }
    if (k <= f.dataBits) {
        return ((c.data >> (k - 1)) & 1u) != 0;
    }
    if (f.parity != FrameFormat::Parity::None && k == f.dataBits + 1u) {
        return parityBit(f, c.data);
    }
    return true;  // stop bits
}

// The index in a frame of its first stop bit, where a receiver finds the character complete.
uint32_t stopBitIndex(const FrameFormat& f) {
    return 1u + f.dataBits + (f.parity == FrameFormat::Parity::None ? 0u : 1u);
}

char parityLetter(FrameFormat::Parity p) {
    switch (p) {
        case FrameFormat::Parity::None:
            return 'N';
        case FrameFormat::Parity::Odd:
            return 'O';
        case FrameFormat::Parity::Even:
            return 'E';
        case FrameFormat::Parity::Mark:
            return 'M';
        case FrameFormat::Parity::Space:
            return 'S';
    }
    return '?';
}

}  // namespace

// One direction of the line: the waveform one transmitter has put on it, and the far
// receiver that samples it at its own rate.
//
// The receiver hunts for a mark-to-space edge; from that edge it samples the middle of the
// start bit (mark there is a false start, and the hunt goes on), of each data bit and of the
// parity bit, then of the first stop bit, where the character is complete. Each character is
// put on the line when its start bit begins, so by the time a frame is sampled every
// character that can affect it is known.
struct Direction {
    explicit Direction(Machine& m) : machine(m), timer(m, [this] { fire(); }) {}

    Machine& machine;
    LineEndpoint* receiver = nullptr;
    // A character on the line with the end of its last stop bit, which the receiver asks for
    // with every look.
    struct OnLine {
        LineCharacter character;
        Picos end;
    };
    std::deque<OnLine> waveform;
    EventTimer timer;
    enum class Step : uint8_t { Idle, Edge, Sample } step = Step::Idle;
    Picos huntFrom = 0;
    Picos frameStart = 0;
    LineSetting frameSent;     // the setting of the character whose edge began the frame
    LineSetting frameSetting;  // the receiver's, for this frame

    // The level of the line at `t`.
    bool levelAt(Picos t) const {
        for (auto it = waveform.rbegin(); it != waveform.rend(); ++it) {
            const LineCharacter& c = it->character;
            if (c.start <= t) {
                if (t >= it->end) {
                    return true;
                }
                return frameBit(c, static_cast<uint32_t>((t - c.start) / c.setting.bitTime));
            }
        }
        return true;
    }

    // The first mark-to-space edge at or after `from` in what is on the line, and in `sent`
    // the setting of the character it belongs to; -1 if none yet.
    Picos nextEdge(Picos from, LineSetting& sent) const {
        for (const OnLine& on : waveform) {
            if (on.end <= from) {
                continue;
            }
            const LineCharacter& c = on.character;
            const uint32_t bits = c.setting.format.frameBits();
            // Bits that begin before `from` hold no edge worth finding: start at the bit
            // that `from` falls in, with the level of the bit before it.
            uint32_t k = 0;
            if (from > c.start) {
                k = static_cast<uint32_t>(
                    std::min<Picos>((from - c.start) / c.setting.bitTime, bits));
            }
            if (k >= stopBitIndex(c.setting.format)) {
                continue;  // only stop bits are left, all mark: no edge in them
            }
            bool previous = k == 0 || frameBit(c, k - 1);  // the line marks before a start bit
            for (; k < bits; ++k) {
                const bool level = frameBit(c, k);
                const Picos at = c.start + c.setting.bitTime * k;
                if (previous && !level && at >= from) {
                    sent = c.setting;
                    return at;
                }
                previous = level;
            }
        }
        return -1;
    }

    void hunt(Picos now) {
        while (!waveform.empty() && waveform.front().end <= huntFrom) {
            waveform.pop_front();
        }
        const Picos edge = nextEdge(huntFrom, frameSent);
        if (edge < 0) {
            step = Step::Idle;
            return;
        }
        step = Step::Edge;
        frameStart = edge;
        // In virtual time an edge that has come while nothing else is due by now would be the
        // very next event to fire: it is taken at once, as firing it would, without a trip
        // through the queue. (In real time the slow path that would fire it also keeps the
        // clock up with the host's, so the trip is left as it is.)
        if (edge <= now && machine.config().clock == ClockMode::Virtual &&
            machine.nextEventDue() > now && takeEdge()) {
            return;
        }
        timer.arm(edge > now ? edge : now);
    }

    // The frame's leading edge: the receiver's setting for it, and the sampling of its stop bit
    // scheduled. False when the receiver does not clock, and then nothing is scheduled.
    bool takeEdge() {
        frameSetting = receiver != nullptr ? receiver->receiverSetting(frameSent) : LineSetting{};
        if (frameSetting.bitTime <= 0) {
            return false;
        }
        step = Step::Sample;
        timer.arm(sampleTime(stopBitIndex(frameSetting.format)));
        return true;
    }

    // `c` starts now, and its last stop bit ends at `end`.
    void characterStarted(const LineCharacter& c, Picos end) {
        if (receiver == nullptr) {
            return;  // nothing at the far end samples the line
        }
        waveform.push_back(OnLine{c, end});
        if (step == Step::Idle) {
            hunt(c.start);
        }
    }

    void fire() {
        if (step == Step::Edge) {
            if (!takeEdge()) {
                // A receiver that does not clock misses this edge.
                huntFrom = frameStart + 1;
                hunt(machine.now());
            }
            return;
        }
        if (step == Step::Sample) {
            sampleFrame();
            hunt(machine.now());
        }
    }

    Picos sampleTime(uint32_t bit) const {
        return frameStart + frameSetting.bitTime * bit + frameSetting.bitTime / 2;
    }

    // The character whose start bit the receiver is sampling, when it was sent with the
    // receiver's own setting and nothing after it starts before it ends: then every sample
    // falls inside it and the frame reads as sent. Null when the waveform has to be sampled.
    const LineCharacter* wholeCharacterAtFrame() const {
        for (auto it = waveform.begin(); it != waveform.end(); ++it) {
            if (it->character.start != frameStart) {
                continue;
            }
            const auto after = std::next(it);
            if (it->character.setting == frameSetting &&
                (after == waveform.end() || after->character.start >= it->end)) {
                return &it->character;
            }
            return nullptr;
        }
        return nullptr;
    }

    void sampleFrame() {
        const FrameFormat& f = frameSetting.format;
        if (const LineCharacter* whole = wholeCharacterAtFrame()) {
            // The common case, one character at the rate the receiver expects, without
            // looking at each of its bits.
            huntFrom = sampleTime(stopBitIndex(f));
            const uint8_t data = static_cast<uint8_t>(whole->data & ((1u << f.dataBits) - 1u));
            if (receiver != nullptr) {
                receiver->receive(data, false, frameSent);
            }
            return;
        }
        if (levelAt(sampleTime(0))) {
            huntFrom = sampleTime(0);  // a false start: the line was back at mark
            return;
        }
        uint8_t data = 0;
        for (uint32_t i = 0; i < f.dataBits; ++i) {
            if (levelAt(sampleTime(1 + i))) {
                data = static_cast<uint8_t>(data | (1u << i));
            }
        }
        const uint32_t stopIndex = stopBitIndex(f);
        const bool framingError = !levelAt(sampleTime(stopIndex));
        huntFrom = sampleTime(stopIndex);
        if (framingError) {
            // The stop bit read as space; the hunt waits for the line to mark again.
            huntFrom += 1;
        }
        if (receiver != nullptr) {
            receiver->receive(data, framingError, frameSent);
        }
    }
};

struct SerialLine::Impl {
    explicit Impl(Machine& m) : machine(m), toFar(m), toPc(m) {}
    Machine& machine;
    LineEndpoint* pcSide = nullptr;
    LineEndpoint* farSide = nullptr;
    Direction toFar;
    Direction toPc;
    Picos pcSideUntil = 0;
    Picos farSideUntil = 0;
    std::vector<WireRecord> log;
    bool keepLog = false;
    std::vector<std::function<void(const WireRecord&)>> listeners;
};

SerialLine::SerialLine(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}

SerialLine::~SerialLine() = default;

void SerialLine::connect(LineEndpoint* pcSide, LineEndpoint* farSide) {
    impl_->pcSide = pcSide;
    impl_->farSide = farSide;
    impl_->toFar.receiver = farSide;
    impl_->toPc.receiver = pcSide;
}

void SerialLine::transmit(LineEndpoint* from, uint8_t data, const LineSetting& setting) {
    if (setting.bitTime <= 0) {
        return;  // a transmitter that does not clock sends nothing
    }
    const bool fromPc = from == impl_->pcSide;
    LineCharacter c;
    c.data = data;
    c.setting = setting;
    c.start = impl_->machine.now();
    const Picos end = c.end();
    (fromPc ? impl_->pcSideUntil : impl_->farSideUntil) = end;
    if (impl_->keepLog || !impl_->listeners.empty()) {
        const WireRecord record{
            fromPc ? WireRecord::Direction::FromPc : WireRecord::Direction::ToPc, c};
        if (impl_->keepLog) {
            impl_->log.push_back(record);
        }
        for (const auto& listener : impl_->listeners) {
            listener(record);
        }
    }
    (fromPc ? impl_->toFar : impl_->toPc).characterStarted(c, end);
}

Picos SerialLine::sendingUntil(const LineEndpoint* from) const {
    return from == impl_->pcSide ? impl_->pcSideUntil : impl_->farSideUntil;
}

bool SerialLine::carryingFromPc() const {
    return impl_->toFar.step != Direction::Step::Idle;
}

void SerialLine::keepWireLog(bool keep) {
    impl_->keepLog = keep;
    if (!keep) {
        impl_->log.clear();
        impl_->log.shrink_to_fit();
    }
}

void SerialLine::onCharacter(std::function<void(const WireRecord&)> listener) {
    impl_->listeners.push_back(std::move(listener));
}

const std::vector<WireRecord>& SerialLine::wireLog() const {
    return impl_->log;
}

std::string SerialLine::wireLogText() const {
    std::string text;
    char row[96];
    for (const WireRecord& r : impl_->log) {
        const LineCharacter& c = r.character;
        const Picos micros = c.start / kPicosPerMicro;
        const FrameFormat& f = c.setting.format;
        std::snprintf(row, sizeof row, "%6" PRId64 ".%06" PRId64 " %s %6" PRId32 " %u%c%u %02X\n",
                      micros / 1'000'000, micros % 1'000'000,
                      r.direction == WireRecord::Direction::FromPc ? "PC>" : "PC<",
                      rateOf(c.setting.bitTime), static_cast<unsigned>(f.dataBits),
                      parityLetter(f.parity), static_cast<unsigned>(f.stopBits),
                      static_cast<unsigned>(c.data));
        text += row;
    }
    return text;
}

}  // namespace pc
