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

}  // namespace pc
