#include "machines/pc/line.h"

#include <cinttypes>
#include <cstdio>
#include <functional>

#include "machines/pc/line_waveform.h"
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

// The first mark-to-space edge at or after `from` in `c`, which `from` falls inside of before
// its stop bits; -1 if none. Out of line: the hunt seldom starts inside a character.
[[gnu::noinline]] Picos edgeWithin(const LineCharacter& c, Picos from) {
    // Start at the bit that `from` falls in, with the level of the bit before it.
    const uint32_t bits = c.setting.format.frameBits();
    uint32_t k = static_cast<uint32_t>((from - c.start) / c.setting.bitTime);
    bool previous = k == 0 || frameBit(c, k - 1);
    for (; k < bits; ++k) {
        const bool level = frameBit(c, k);
        const Picos at = c.start + c.setting.bitTime * k;
        if (previous && !level && at >= from) {
            return at;
        }
        previous = level;
    }
    return -1;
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
// character that can affect it is known. A character that has ended by where the hunt is
// reads as mark, as the line with nothing on it does, so those are taken off only when their
// room is needed.
struct Direction {
    explicit Direction(Machine& m) : machine(m), timer(m, [this] { fire(); }) {}

    // No character: the frame did not begin with the leading edge of a character's start bit.
    static constexpr LineWaveform::Index kNoCharacter = ~LineWaveform::Index{0};

    Machine& machine;
    LineEndpoint* receiver = nullptr;
    LineWaveform waveform;
    EventTimer timer;
    enum class Step : uint8_t { Idle, Edge, Sample } step = Step::Idle;
    Picos huntFrom = 0;
    Picos frameStart = 0;
    // The character whose start bit's leading edge began the frame, or kNoCharacter.
    LineWaveform::Index frameCharacter = kNoCharacter;
    LineSetting frameSent;      // the setting of the character whose edge began the frame
    LineSetting frameSetting;   // the receiver's, for this frame
    Picos frameStopSample = 0;  // when the receiver samples the frame's stop bit

    // The level of the line at `t`.
    bool levelAt(Picos t) const {
        for (LineWaveform::Index i = waveform.past(); i != waveform.first();) {
            const OnLine& on = waveform[--i];
            const LineCharacter& c = on.character;
            if (c.start <= t) {
                if (t >= on.end) {
                    return true;
                }
                return frameBit(c, static_cast<uint32_t>((t - c.start) / c.setting.bitTime));
            }
        }
        return true;
    }

    // The first mark-to-space edge at or after `from` in what is on the line from character
    // `first` on, with in `sent` the setting of the character it belongs to and in
    // frameCharacter that character when the edge is its leading one; -1 if none yet.
    Picos nextEdge(LineWaveform::Index first, Picos from, LineSetting& sent) {
        for (LineWaveform::Index i = first; i != waveform.past(); ++i) {
            const OnLine& on = waveform[i];
            // Bits that begin before `from` hold no edge worth finding, and from the first stop
            // bit on all is mark: no edge in them (nor in a character that has ended).
            if (on.stopStart <= from) {
                continue;
            }
            const LineCharacter& c = on.character;
            if (from <= c.start) {
                // The line marks before a start bit: its leading edge is the first.
                sent = c.setting;
                frameCharacter = i;
                return c.start;
            }
            if (const Picos at = edgeWithin(c, from); at >= 0) {
                sent = c.setting;
                frameCharacter = kNoCharacter;
                return at;
            }
        }
        return -1;
    }

    // Looks for the next frame's edge from huntFrom on, in the characters from `first` on:
    // those before it hold none.
    void hunt(Picos now, LineWaveform::Index first) {
        const Picos edge = nextEdge(first, huntFrom, frameSent);
        if (edge < 0) {
            step = Step::Idle;
            return;
        }
        edgeFound(edge, now);
    }

    // The hunt has found the frame's leading edge at `edge`.
    void edgeFound(Picos edge, Picos now) {
        step = Step::Edge;
        frameStart = edge;
        // An edge that has come while nothing else is due by now would be the very next event
        // to fire: it is taken at once, as firing it would, without a trip through the queue.
        if (edge <= now && machine.nextEventDue() > now && takeEdge()) {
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
        frameStopSample = sampleTime(stopBitIndex(frameSetting.format));
        timer.arm(frameStopSample);
        return true;
    }

    // `c` starts now; its first stop bit starts at `stopStart` and its last ends at `end`.
    void characterStarted(const LineCharacter& c, Picos stopStart, Picos end) {
        if (receiver == nullptr) {
            return;  // nothing at the far end samples the line
        }
        // What ends before the hunt has come holds nothing the receiver will look at again.
        waveform.push(OnLine{c, stopStart, end}, huntFrom);
        if (step != Step::Idle) {
            return;
        }
        // The hunt found no edge from huntFrom on in what was on the line before, and huntFrom
        // has stayed: only the new character can hold one.
        const LineWaveform::Index newest = waveform.past() - 1;
        if (huntFrom <= c.start) {
            // The usual case: the hunt is at mark before its start bit.
            frameSent = c.setting;
            frameCharacter = newest;
            edgeFound(c.start, c.start);
        } else {
            hunt(c.start, newest);
        }
    }

    void fire() {
        if (step == Step::Edge) {
            if (!takeEdge()) {
                // A receiver that does not clock misses this edge.
                huntFrom = frameStart + 1;
                hunt(machine.now(), waveform.first());
            }
            return;
        }
        if (step == Step::Sample) {
            if (sampleFrame()) {
                step = Step::Idle;
            } else {
                hunt(machine.now(), waveform.first());
            }
        }
    }

    Picos sampleTime(uint32_t bit) const {
        return frameStart + frameSetting.bitTime * bit + frameSetting.bitTime / 2;
    }

    // The character whose start bit the receiver is sampling, when it was sent with the
    // receiver's own setting and nothing after it starts before it ends: then every sample
    // falls inside it and the frame reads as sent. kNoCharacter when the waveform has to be
    // sampled.
    LineWaveform::Index wholeCharacterAtFrame() const {
        LineWaveform::Index i = frameCharacter;
        if (i == kNoCharacter) {
            // The frame began inside a character: the first that starts with it, if any.
            for (i = waveform.first(); i != waveform.past(); ++i) {
                if (waveform[i].character.start == frameStart) {
                    break;
                }
            }
            if (i == waveform.past()) {
                return kNoCharacter;
            }
        }
        const OnLine& on = waveform[i];
        if (on.character.setting == frameSetting &&
            (i + 1 == waveform.past() || waveform[i + 1].character.start >= on.end)) {
            return i;
        }
        return kNoCharacter;
    }

    // Samples the frame at its stop bit and hands the receiver what it read. True when the
    // hunt from there is known to find no edge: the frame was the whole of a character that
    // began it and is still the newest on the line, so everything before it was passed by the
    // hunt that found it and the rest of it is stop bits.
    bool sampleFrame() {
        const FrameFormat& f = frameSetting.format;
        if (const LineWaveform::Index whole = wholeCharacterAtFrame(); whole != kNoCharacter) {
            // The common case, one character at the rate the receiver expects, without
            // looking at each of its bits.
            huntFrom = frameStopSample;
            const uint8_t data =
                static_cast<uint8_t>(waveform[whole].character.data & ((1u << f.dataBits) - 1u));
            if (receiver != nullptr) {
                receiver->receive(data, false, frameSent);
            }
            return whole == frameCharacter && whole + 1 == waveform.past();
        }
        sampleWaveform();
        return false;
    }

    // Samples the frame's bits in the waveform, as the receiver's clock falls on them.
    [[gnu::noinline]] void sampleWaveform() {
        const FrameFormat& f = frameSetting.format;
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
        const bool framingError = !levelAt(frameStopSample);
        huntFrom = frameStopSample;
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
    uint64_t characters = 0;
    std::vector<WireRecord> log;
    bool keepLog = false;
    std::vector<std::function<void(const WireRecord&)>> listeners;
    // Whether the log or a listener wants to see each character.
    bool watched = false;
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
    Impl& line = *impl_;
    const bool fromPc = from == line.pcSide;
    LineCharacter c;
    c.data = data;
    c.setting = setting;
    c.start = line.machine.now();
    const Picos stopStart = c.start + setting.bitTime * stopBitIndex(setting.format);
    const Picos end = stopStart + setting.bitTime * setting.format.stopBits;
    (fromPc ? line.pcSideUntil : line.farSideUntil) = end;
    ++line.characters;
    if (line.watched) {
        const WireRecord record{
            fromPc ? WireRecord::Direction::FromPc : WireRecord::Direction::ToPc, c};
        if (line.keepLog) {
            line.log.push_back(record);
        }
        for (const auto& listener : line.listeners) {
            listener(record);
        }
    }
    (fromPc ? line.toFar : line.toPc).characterStarted(c, stopStart, end);
}

Picos SerialLine::sendingUntil(const LineEndpoint* from) const {
    return from == impl_->pcSide ? impl_->pcSideUntil : impl_->farSideUntil;
}

uint64_t SerialLine::characters() const {
    return impl_->characters;
}

bool SerialLine::carryingFromPc() const {
    return impl_->toFar.step != Direction::Step::Idle;
}

void SerialLine::keepWireLog(bool keep) {
    impl_->keepLog = keep;
    impl_->watched = keep || !impl_->listeners.empty();
    if (!keep) {
        impl_->log.clear();
        impl_->log.shrink_to_fit();
    }
}

void SerialLine::onCharacter(std::function<void(const WireRecord&)> listener) {
    impl_->listeners.push_back(std::move(listener));
    impl_->watched = true;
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
