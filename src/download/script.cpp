// The configuration script: after a successful download each line of the script file is sent
// to the freshly started modem, ended by CR, and whatever the modem answers is shown. No
// character of the file is lost: a line longer than one read goes out whole across its reads,
// and a last line without a newline goes out whole before its CR.
#include "download/script.h"

#include <cstring>

#include "download/download.h"
#include "platform/platform.h"
#include "seriallink/link.h"

namespace {

constexpr uint8_t kCarriageReturn = 13;

bool budgetLeft() {
    return TickTimers.ticksTimeout.load() > 0;
}

// Nothing more is sent once the budget has run out. When the window is full the runner holds
// the next character until TxRing has drained, kicking the transmitter meanwhile, since the
// modem's XON does not restart it by itself.
void sendCharacter(uint8_t character) {
    if (!budgetLeft()) {
        return;
    }
    if (linkSendByte(character) == LINK_MOVED) {
        return;
    }
    do {
        linkKick();
    } while (linkTxPending() != 0 && budgetLeft());
}

void sendCharacters(const char* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) {
        sendCharacter(static_cast<uint8_t>(text[i]));
    }
}

// Shows the modem's answer to one line. The answer ends at the first quiet gap: a byte must
// come within kAnswerFirstByteTicks of the line and then within kAnswerGapTicks of the byte
// before. A byte taken in the very pass in which the gap runs out is shown too and the answer
// goes on: it has arrived and belongs to the answer. Returns false when the script must end:
// the budget ran out, or the answer went on past kAnswerLimitTicks.
bool echoAnswer() {
    TickTimers.ticksIdle.store(kAnswerFirstByteTicks);
    TickTimers.ticksDelay.store(kAnswerLimitTicks);
    for (;;) {
        if (!budgetLeft()) {
            return false;
        }
        uint8_t byte = 0;
        if (linkReceiveByte(byte) == LINK_MOVED) {
            stdoutChar(byte);
            TickTimers.ticksIdle.store(kAnswerGapTicks);
            TickTimers.ticksTimeout.store(kBudgetRefreshTicks);
            if (TickTimers.ticksDelay.load() == 0) {
                return false;
            }
            continue;
        }
        if (TickTimers.ticksIdle.load() == 0) {
            TickTimers.ticksTimeout.store(kBudgetRefreshTicks);
            return true;
        }
    }
}

// Ends the line in progress: its CR, then the answer.
bool finishLine() {
    sendCharacter(kCarriageReturn);
    return echoAnswer();
}

// Plays the file line by line. Returns when the file ends or the script must stop. A script
// cut at the line limit leaves a long line it is in the middle of without its CR, so that the
// modem does not act on half a command.
void playLines(int16_t file) {
    char line[kScriptLineBuffer];
    // True while the characters of a line longer than one read are going out.
    bool lineOpen = false;
    uint32_t linesRead = 0;
    while (budgetLeft()) {
        if (!textFileReadLine(file, line, kScriptLineBuffer)) {
            if (lineOpen) {
                finishLine();
            }
            return;
        }
        if (linesRead == kScriptLineLimit) {
            stdoutLine(kScriptTooLongMessage);
            return;
        }
        ++linesRead;
        const auto length = static_cast<uint16_t>(std::strlen(line));
        const bool endsInNewline = length > 0 && line[length - 1] == '\n';
        // A read that filled the buffer without reaching a newline leaves the rest of the line
        // for the next read. A shorter read without one is a last line without a newline, or
        // a line cut short by a NUL (a line that begins with NUL sends only its CR).
        const bool continues = !endsInNewline && length == kScriptLineBuffer - 1;
        sendCharacters(line, endsInNewline ? static_cast<uint16_t>(length - 1) : length);
        if (continues) {
            lineOpen = true;
            continue;
        }
        lineOpen = false;
        if (!finishLine()) {
            return;
        }
    }
}

}  // namespace

void runConfigScript() {
    const int16_t file = textFileOpen(kScriptFileName);
    if (file == TEXT_FILE_NONE) {
        return;
    }
    stdoutLine("\nWAITING FOR MODEM TO RESET...");
    TickTimers.ticksTimeout.store(kScriptBudgetTicks);
    TickTimers.ticksDelay.store(kScriptFirstLineDelayTicks);
    while (TickTimers.ticksDelay.load() > 0) {
    }
    stdoutLine("Now running configuration file...\n");
    playLines(file);
    textFileClose(file);
}
