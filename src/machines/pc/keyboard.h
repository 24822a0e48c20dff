// The keyboard controller at ports 0x60 (data) and 0x64 (status): one output buffer and a
// queue of keystrokes behind it, standing for the keyboard's own buffer. A stroke is loaded
// into the output buffer when it is empty, which sets the status bit and raises an edge on
// IRQ 1; reading the data port empties the buffer and loads the next stroke.
#pragma once

#include <cstdint>
#include <deque>

#include "machines/pc/console.h"
#include "machines/pc/machine_fwd.h"
#include "platform/pc_hardware.h"

namespace pc {

class KeyboardController : public PortDevice {
  public:
    explicit KeyboardController(Machine& machine);

    // A key pressed now: it reaches the output buffer at once when that is empty, else after
    // the strokes before it have been read.
    void press(const Keystroke& key);
    // True while a stroke is in the output buffer or queued behind it.
    bool busy() const { return full_ || !queue_.empty(); }
    // The stroke most recently read from the data port: the BIOS handler takes the
    // character and the kind of stroke from it.
    const Keystroke& lastRead() const { return lastRead_; }

    uint8_t portRead(uint16_t offset) override;
    void portWrite(uint16_t offset, uint8_t value) override;

  private:
    void load();

    Machine& machine_;
    std::deque<Keystroke> queue_;
    Keystroke buffer_;
    Keystroke lastRead_;
    bool full_ = false;
};

}  // namespace pc
