// After the modem code: command lines echoed and answered as a modem does.
#include <algorithm>

#include "modem/core.h"
#include "modem/core_internal.h"

namespace modem {

using namespace detail;

void ModemCore::commandByte(uint8_t byte, int32_t rate) {
    // In command mode the modem autobauds on every character, as on "AT" after a reset.
    if (rate != rate_ && txIdleAt() <= now()) {
        setRate(rate, true);
    }
    const State before = state_;
    wakeMatcher(byte, rate);
    if (state_ != before) {
        return;
    }
    const bool echoNow = settings_.script != ScriptMode::Silent && settings_.answerDelayMs == 0;
    if (echoNow) {
        send(byte);
    }
    if (byte != '\r') {
        if (byte != '\n' && line_.size() < kLongestCommandLine) {
            line_.push_back(static_cast<char>(byte));
        }
        return;
    }
    if (commandTextKept_ + line_.size() <= kKeptCommandText) {
        commandTextKept_ += line_.size();
        keep(seen_.commandLines, line_);
    }
    if (settings_.script != ScriptMode::Silent) {
        const std::string answer = (echoNow ? std::string() : line_ + "\r") + "\r\nOK\r\n";
        if (settings_.answerDelayMs == 0) {
            send(answer);
        } else {
            if (answers_.size() < kHeldAnswers) {
                answers_.emplace_back(now() + millis(settings_.answerDelayMs), answer);
            } else {
                ++seen_.answersDropped;
            }
            if (!answerTimer_.armed()) {
                answerTimer_.arm(answers_.front().first);
            }
        }
    }
    line_.clear();
    if (settings_.script == ScriptMode::Endless && talkUntil_ == 0) {
        const Picos now = machine_.now();
        talkUntil_ = settings_.talkForMs == 0 ? pc::kNever : now + millis(settings_.talkForMs);
        talkTimer_.arm(now + millis(settings_.talkGapMs));
    }
}

void ModemCore::answerTimer() {
    const Picos now = machine_.now();
    while (!answers_.empty() && answers_.front().first <= now) {
        send(answers_.front().second);
        answers_.pop_front();
    }
    if (answers_.empty()) {
        answerTimer_.cancel();
    } else {
        answerTimer_.arm(answers_.front().first);
    }
}

void ModemCore::talkTimer() {
    const Picos now = machine_.now();
    if (state_ != State::CommandMode || now >= talkUntil_) {
        return;
    }
    send(static_cast<uint8_t>(kTalkText[talkIndex_++ % (sizeof kTalkText - 1)]));
    // The talker is paced by its line too: the next byte waits for this one to be sent.
    talkTimer_.arm(std::max(now + millis(settings_.talkGapMs), txIdleAt()));
}

}  // namespace modem
