/*
 * Plays scripted keys into the machine and records its output in strings. Timed keys become timers
 * at start(), while on-demand keys are handed out one per waitForKey() call, in order. Once both
 * scripts are used up, a made-up 'N' is pressed instead, and keysMissing() reports how many.
 */
#include "machines/pc/console.h"
#include "machines/pc/keyboard.h"
#include "machines/pc/machine.h"
#include "machines/pc/made_up_keys.h"

namespace pc {

CapturedConsole::CapturedConsole(bool stdoutIsConsole)
    : stdoutIsConsole_(stdoutIsConsole),
      madeUp_(std::make_unique<MadeUpKeys>(Keystroke::ofChar('N'))) {}

CapturedConsole::~CapturedConsole() = default;

void CapturedConsole::pressOnDemand(Keystroke key) {
    onDemand_.push_back(key);
}

void CapturedConsole::pressOnDemand(const std::string& characters) {
    for (char c : characters) {
        onDemand_.push_back(Keystroke::ofChar(static_cast<uint8_t>(c)));
    }
}

void CapturedConsole::pressAt(Picos at, Keystroke key) {
    timed_.push_back(TimedKey{at, key});
}

void CapturedConsole::start(Machine& machine) {
    timers_.clear();
    for (const TimedKey& timed : timed_) {
        // The callback holds its own copy of the key because it can run after this loop; the
        // machine is held by reference and must outlive the timers.
        const Keystroke key = timed.key;
        auto timer = std::make_unique<EventTimer>(machine, [this, &machine, key] {
            ++timedPressed_;
            machine.keyboard().press(key);
        });
        timer->arm(timed.at);
        timers_.push_back(std::move(timer));
    }
}

void CapturedConsole::stop() {
    timers_.clear();
}

void CapturedConsole::writeStdout(const uint8_t* bytes, size_t count) {
    stdout_.append(reinterpret_cast<const char*>(bytes), count);
}

void CapturedConsole::directConsoleOutput(uint8_t character) {
    direct_.push_back(static_cast<char>(character));
}

// The cells live in the machine's screen; the captured console needs nothing more of them.
void CapturedConsole::screenCharacter(uint8_t, uint8_t) {}
void CapturedConsole::screenClear(uint8_t) {}
void CapturedConsole::screenCursor(uint8_t, uint8_t) {}
void CapturedConsole::screenCursorShape(bool) {}
void CapturedConsole::screenRestoreMode() {}

// Looking for a key must not use up the script, so on-demand keys are left to waitForKey().
void CapturedConsole::pollKeys(Machine&) {}

void CapturedConsole::waitForKey(Machine& machine) {
    if (nextOnDemand_ < onDemand_.size()) {
        machine.keyboard().press(onDemand_[nextOnDemand_++]);
        return;
    }
    // With two timed keys and one pressed, 1 < 2 holds and no key is made up; the second arrives
    // from its timer.
    if (timedPressed_ < timed_.size()) {
        return;  // a timed key is still to come
    }
    madeUp_->press(machine);
}

uint32_t CapturedConsole::keysMissing() const {
    return madeUp_->count();
}

}  // namespace pc
