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

// A host file descriptor the machine waits on in real time (a tty, the terminal), and polls
// without waiting once per timer tick in virtual time.
class HostWaitable {
  public:
    virtual ~HostWaitable() = default;
    virtual int hostFd() const = 0;
    // The poll() events wanted now (POLLIN, POLLOUT); 0 to be left out of this wait.
    virtual short hostEvents() const = 0;
    // Called just before each poll(): writes what is queued for the descriptor without
    // waiting, so that a wait asks for POLLOUT only when the kernel's queue is really full
    // rather than returning at once to say there is room.
    virtual void hostBeforeWait() {}
    // Called with what poll() reported.
    virtual void hostReady(short revents) = 0;
};

}  // namespace pc
