// The host's real time in a browser worker: the worker's monotonic clock (performance.now),
// and a wait on the word the page rings when it has something for the machine (bytes from the
// serial port, a key), with the rules of the other hosts' waits: each waitable writes what it
// holds first, only those with an interest are looked at, a wait with nothing to wait on and no
// time does not wait, and every channel found ready is reported.
#pragma once

#include "machines/host/clock_waitables.h"
#include "machines/pc/machine.h"

namespace host {

class WebRealTime final : public ClockWaitables {
  public:
    // The clock counts from now.
    WebRealTime();

    // The host real time of `machine`, given to it the first time it is asked for.
    static WebRealTime& of(pc::Machine& machine);

    pc::Picos now() override;
    // A waitable's handle is a channel of the page (page_imports.h).
    void waitFor(pc::Picos timeout) override;

  private:
    // Hands each waitable that is ready what it is ready for; true when one was.
    bool reportReady();

    double epochMs_ = 0;
};

}  // namespace host
