// The calls through the gate to DOS.
#include "machines/dospc/dos_gate.h"

#include "machines/barepc/cpu.h"
#include "machines/barepc/machine.h"

namespace dospc {

namespace {

constexpr uint8_t kCascade = 0x04;  // the master's IRQ 2: the slave's IRQs, DOS's disks among them

struct GateState {
    DosGate* gate = nullptr;
    uint8_t dosMaster = 0xFF;
    uint8_t dosSlave = 0xFF;
};
GateState state;

void callThroughGate() {
    reinterpret_cast<void (*)()>(state.gate->call)();
}

}  // namespace

void dosGateInstall(DosGate* gate) {
    state.gate = gate;
    state.dosMaster = barepc::picMasterMask();
    state.dosSlave = barepc::picSlaveMask();
}

DosGate& dosGate() {
    return *state.gate;
}

uint8_t* dosTransfer() {
    return reinterpret_cast<uint8_t*>(state.gate->transfer);
}

uint8_t dosMasterMask() {
    return state.dosMaster;
}

uint8_t dosSlaveMask() {
    return state.dosSlave;
}

bool dosCall(DosRegisters& registers) {
    const uint32_t saved = barepc::flags();
    barepc::cli();
    const uint8_t master = barepc::picMasterMask();
    const uint8_t slave = barepc::picSlaveMask();
    // Masked for the call: what DOS had masked, and every IRQ the program has unmasked (its
    // handlers are in protected mode), but the cascade as DOS had it.
    barepc::picSetMasks(static_cast<uint8_t>(state.dosMaster | (~master & ~kCascade)),
                        static_cast<uint8_t>(state.dosSlave | ~slave));
    state.gate->registers = registers;
    callThroughGate();
    registers = state.gate->registers;
    const bool ok = (state.gate->flags & kCarryFlag) == 0;
    barepc::picSetMasks(master, slave);
    if ((saved & barepc::kInterruptFlag) != 0) {
        barepc::sti();
    }
    return ok;
}

void dosTerminate(uint8_t code) {
    barepc::cli();
    constexpr uint16_t kTerminate = 0x4C00;
    state.gate->registers = DosRegisters{};
    state.gate->registers.ax = static_cast<uint16_t>(kTerminate | code);
    callThroughGate();
    barepc::haltForever();
}

}  // namespace dospc
