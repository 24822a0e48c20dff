// The fwx executable: builds the PC model from the environment, with the host terminal as its
// console, and runs the program on it.
#include <memory>

#include "platform/host/environment.h"
#include "platform/host/terminal_console.h"
#include "platform/pc/machine.h"
#include "runcontrol/rundriver.h"

int main(int argc, char** argv) {
    pc::MachineConfig config;
    config.clock = host::clockModeFromEnvironment();
    pc::Machine machine(config, std::make_unique<host::TerminalConsole>());
    const std::unique_ptr<host::Wiring> wiring = host::wireFromEnvironment(machine);
    const int code = machine.run(fwxMain, argc, argv);
    return code;
}
