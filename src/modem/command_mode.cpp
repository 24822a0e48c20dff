/*
 * Collects characters into a command line and, at each carriage return, records the line and
 * answers it through the transmitter. With an answer delay, echo and answer wait together in
 * answers_, which a timer empties as they fall due. In the endless script the first finished line
 * also starts a talker that keeps re-arming its own timer. begin() readies a session, and end()
 * cancels both timers so that nothing more goes out.
 */
#include "modem/command_mode.h"

#include <algorithm>

namespace modem {

namespace {

constexpr size_t kLongestCommandLine = 1024;
constexpr char kTalkText[] = "RING\r\n";
// Command answers held back by an answer delay.
constexpr size_t kHeldAnswers = 256;
// What the observations keep of the command lines' text; past this only the lines go on.
constexpr size_t kKeptCommandText = 8u << 20;

}  // namespace

CommandMode::CommandMode(pc::Machine& machine, const Settings& settings, Transmitter& transmitter,
                         Observations& seen)
    : machine_(machine),
      settings_(settings),
      transmitter_(transmitter),
      seen_(seen),
      answerTimer_(machine, [this] { answerTimer(); }),
      talkTimer_(machine, [this] { talkTimer(); }) {}

void CommandMode::begin() {
    running_ = true;
    line_.clear();
    talkUntil_ = 0;
    talkIndex_ = 0;
}

void CommandMode::end() {
    running_ = false;
    line_.clear();
    answers_.clear();
    answerTimer_.cancel();
    talkTimer_.cancel();
}

void CommandMode::follow(int32_t rate) {
    // In command mode the modem autobauds on every character, as on "AT" after a reset.
    if (rate != transmitter_.rate() && transmitter_.idleAt() <= now()) {
        transmitter_.setRate(rate, true);
    }
}

void CommandMode::receive(uint8_t byte) {
    // A delayed answer carries its echo along. Without a delay, AT is echoed as it arrives and CR
    // LF OK CR LF follows; with one, nothing goes out until AT, CR and that answer leave as one
    // string.
    const bool echoNow = settings_.script != ScriptMode::Silent && settings_.answerDelayMs == 0;
    if (echoNow) {
        transmitter_.send(byte);
    }
    if (byte != '\r') {
        // Characters past the 1024th are left out of the line but do not end it, and a line feed
        // after the carriage return does not begin the next one.
        if (byte != '\n' && line_.size() < kLongestCommandLine) {
            line_.push_back(static_cast<char>(byte));
        }
        return;
    }
    if (commandTextKept_ + line_.size() <= kKeptCommandText) {
        commandTextKept_ += line_.size();
        keep(seen_.commandLines, line_);
        keep(seen_.commandLinesAt, machine_.now());
    }
    if (settings_.script != ScriptMode::Silent) {
        const std::string answer = (echoNow ? std::string() : line_ + "\r") + "\r\nOK\r\n";
        if (settings_.answerDelayMs == 0) {
            transmitter_.send(answer);
        } else {
            if (answers_.size() < kHeldAnswers) {
                answers_.emplace_back(now() + millis(settings_.answerDelayMs), answer);
            } else {
                ++seen_.answersDropped;
            }
            // Answers join the queue in the order they fall due, so a timer already armed for the
            // front one stays right.
            if (!answerTimer_.armed()) {
                answerTimer_.arm(answers_.front().first);
            }
        }
    }
    line_.clear();
    // talkUntil_ stays nonzero after the talker has run out, so later lines do not start it again
    // until begin() clears it.
    if (settings_.script == ScriptMode::Endless && talkUntil_ == 0) {
        const Picos now = machine_.now();
        talkUntil_ = settings_.talkForMs == 0 ? pc::kNever : now + millis(settings_.talkForMs);
        talkTimer_.arm(now + millis(settings_.talkGapMs));
    }
}

void CommandMode::answerTimer() {
    const Picos now = machine_.now();
    while (!answers_.empty() && answers_.front().first <= now) {
        transmitter_.send(answers_.front().second);
        answers_.pop_front();
    }
    if (answers_.empty()) {
        answerTimer_.cancel();
    } else {
        answerTimer_.arm(answers_.front().first);
    }
}

void CommandMode::talkTimer() {
    const Picos now = machine_.now();
    if (!running_ || now >= talkUntil_) {
        return;
    }
    // The modulus is 6, without the terminating zero, so the line feed is followed by R again.
    transmitter_.send(static_cast<uint8_t>(kTalkText[talkIndex_++ % (sizeof kTalkText - 1)]));
    // The talker is paced by its line too: the next byte waits for this one to be sent.
    talkTimer_.arm(std::max(now + millis(settings_.talkGapMs), transmitter_.idleAt()));
}

}  // namespace modem
