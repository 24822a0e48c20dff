/*
 * Provides the default interrupt handlers and the ring of key words that the keyboard handler
 * fills. installBiosVectors enters the handlers in the machine's table, and each then works on the
 * current machine's BIOS data. A handler entered from the 8259 must finish with an end of
 * interrupt, or its request stays in service and holds back its own and lower priorities.
 */
#include "platform/pc/bios.h"

#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic8259.h"
#include "platform/pc_hardware.h"

namespace pc {

namespace {

void endOfInterrupt() {
    portWrite(pic::kCommandPort, pic::command::kNonSpecificEoi);
}

// Scan code in the high byte, character in the low: 0x1E and 'a' (0x61) give 0x1E61.
uint16_t keyWord(uint8_t scanCode, uint8_t character) {
    return static_cast<uint16_t>((scanCode << 8) | character);
}

}  // namespace

// The tail may not catch up with the head, so one slot stays unused and the ring holds kWords - 1
// words. A full ring refuses the new word and keeps the old ones.
bool TypeAheadBuffer::push(uint16_t word) {
    const uint8_t next = static_cast<uint8_t>((tail_ + 1) % kWords);
    if (next == head_) {
        return false;
    }
    words_[tail_] = word;
    tail_ = next;
    return true;
}

void TypeAheadBuffer::pop() {
    if (!empty()) {
        head_ = static_cast<uint8_t>((head_ + 1) % kWords);
    }
}

void installBiosVectors(Machine& machine) {
    machine.setVector(vectors::kTimer, biosTimerHandler);
    machine.setVector(vectors::kKeyboard, biosKeyboardHandler);
    machine.setVector(vectors::kUserTick, biosUserTickHandler);
    for (uint8_t number = pic::kVectorBase + 2; number < pic::kVectorBase + 8; ++number) {
        machine.setVector(number, biosUnexpectedIrqHandler);
    }
}

void biosTimerHandler() {
    Machine& machine = Machine::current();
    ++machine.bios().tickCount;
    // Looked up on every tick, so a replaced vector takes effect at the next one.
    interruptCall(machine.vector(vectors::kUserTick));
    endOfInterrupt();
}

void biosKeyboardHandler() {
    Machine& machine = Machine::current();
    BiosData& bios = machine.bios();
    // This read must come before lastRead(), because it is what moves the waiting key there.
    const uint8_t scanCode = portRead(keyboard_controller::kDataPort);
    const Keystroke& stroke = machine.keyboard().lastRead();
    switch (stroke.kind) {
        case Keystroke::Kind::Plain:
            if (!bios.typeAhead.push(keyWord(scanCode, stroke.character))) {
                ++bios.keysDropped;  // the PC beeps here
            }
            break;
        case Keystroke::Kind::CtrlBreak:
            // The BIOS break handler empties the buffer and leaves one zero word, which DOS
            // takes as the break at its next check.
            bios.typeAhead.flush();
            bios.typeAhead.push(0x0000);
            bios.breakSeen = true;
            break;
        case Keystroke::Kind::CtrlAltDel:
            ++bios.rebootRequests;
            break;
    }
    endOfInterrupt();
}

// Sends no end of interrupt, since biosTimerHandler does so after calling it.
void biosUserTickHandler() {}

void biosUnexpectedIrqHandler() {
    ++Machine::current().bios().unexpectedInterrupts;
    endOfInterrupt();
}

}  // namespace pc
