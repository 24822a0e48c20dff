// The small interfaces that devices of the PC model implement, apart from the machine itself,
// so that a device header need not include the whole machine.
#pragma once

#include <cstdint>

namespace pc {

class Machine;

// Something on the I/O bus: a range of port addresses decoded by one device. `offset` counts
// from the first address of the range it was mapped at. A register access never waits: it
// changes state and, where something takes time, arms an EventTimer.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual uint8_t portRead(uint16_t offset) = 0;
    virtual void portWrite(uint16_t offset, uint8_t value) = 0;
};

// A device that can still be busy with what the program handed it when the program ends: a
// UART with a character in its holding or shift register. A real UART goes on sending after
// the program has exited, so the machine lets such devices finish before run() returns.
class FinishingDevice {
  public:
    virtual ~FinishingDevice() = default;
    // True while something the program started is still under way.
    virtual bool finishing() const = 0;
    // Called once no device is finishing any more (or the bound has passed), before the
    // console stops: a device that holds a host resource lets it go here, so that the
    // terminal's own modes are the last thing put back.
    virtual void runEnded() {}
};

}  // namespace pc
