/*
 * Installs the PC model's interrupt handlers, which update the current machine's BIOS data. The
 * hardware handlers do their work first and acknowledge the interrupt controller last; the timer
 * one also calls the user tick vector.
 */
#include "machines/pc/bios.h"

#include "machines/pc/keyboard.h"
#include "machines/pc/machine.h"
#include "machines/pc/pic8259.h"
#include "platform/pc_hardware.h"

namespace pc {

namespace {

void endOfInterrupt() {
    portWrite(pic::kCommandPort, pic::command::kNonSpecificEoi);
}

}  // namespace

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
    // The vector is looked up on each tick, so a handler installed later is the one called; it
    // runs before the acknowledgement.
    interruptCall(machine.vector(vectors::kUserTick));
    endOfInterrupt();
}

void biosKeyboardHandler() {
    Machine& machine = Machine::current();
    BiosData& bios = machine.bios();
    // Reading the port comes before lastRead(), which supplies the stroke that belongs to this
    // scan code.
    const uint8_t scanCode = portRead(keyboard_controller::kDataPort);
    const Keystroke& stroke = machine.keyboard().lastRead();
    switch (stroke.kind) {
        case Keystroke::Kind::Plain:
            // With the buffer full, push fails and the stroke is lost, but the interrupt is still
            // acknowledged below.
            if (!bios.typeAhead.push(firmware::keyWord(scanCode, stroke.character))) {
                ++bios.keysDropped;  // the PC beeps here
            }
            break;
        case Keystroke::Kind::CtrlBreak:
            firmware::storeCtrlBreak(bios.typeAhead);
            bios.breakSeen = true;
            break;
        case Keystroke::Kind::CtrlAltDel:
            ++bios.rebootRequests;
            break;
    }
    endOfInterrupt();
}

void biosUserTickHandler() {}

void biosUnexpectedIrqHandler() {
    ++Machine::current().bios().unexpectedInterrupts;
    endOfInterrupt();
}

}  // namespace pc
