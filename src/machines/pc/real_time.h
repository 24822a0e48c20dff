// Real time as the host supplies it to the PC model: a clock and a waiter. The machine itself
// holds no host I/O; in real time it reads this clock and, when the foreground is idle until
// the next event, waits here, where the host's attachments (a tty, the terminal's keys) can end
// the wait early. In virtual time it only looks here once a timer tick without waiting, so that
// host input still arrives while the clock runs free.
#pragma once

#include "machines/pc/time.h"

namespace pc {

class RealTimeSource {
  public:
    virtual ~RealTimeSource() = default;
    // The host's monotonic clock, counted from when the source was made; it never goes back.
    virtual Picos now() = 0;
    // Waits at most `timeout` for what the host's attachments wait on, and hands each of them
    // what came. Returns early when one is ready or a signal arrives; with `timeout` 0 it looks
    // once without waiting. The caller reads the clock again afterwards.
    virtual void waitFor(Picos timeout) = 0;
    // How far the machine's clock may run ahead of this one, so that events due within it
    // fire at once and the host is woken once per lead rather than once per event: what the
    // machine sends then reaches the host that much early at most. 1 ms unless the host's
    // attachments allow more.
    virtual Picos lead() const { return kPicosPerMilli; }
};

}  // namespace pc
