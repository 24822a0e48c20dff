// The BIOS keyboard buffer, as both PCs keep it: 16 words of scan code (high byte) and
// character (low byte), holding 15 keys, since a full ring keeps one word free to tell full
// from empty. Plain memory: the foreground touches it with interrupts off, the keyboard
// handler with interrupts off by construction.
#pragma once

#include <cstdint>

namespace firmware {

inline constexpr uint16_t kCtrlBreakWord = 0x0000;
inline constexpr uint8_t kCtrlCCharacter = 0x03;

inline constexpr uint16_t keyWord(uint8_t scanCode, uint8_t character) {
    return static_cast<uint16_t>((scanCode << 8) | character);
}

class TypeAheadBuffer {
  public:
    static constexpr uint8_t kWords = 16;
    static constexpr uint8_t kCapacity = kWords - 1;

    // Stores a key word; false, with the buffer unchanged, when it is full.
    bool push(uint16_t word) {
        const uint8_t next = static_cast<uint8_t>((tail_ + 1) % kWords);
        if (next == head_) {
            return false;
        }
        words_[tail_] = word;
        tail_ = next;
        return true;
    }
    // The oldest word; only when not empty.
    uint16_t front() const { return words_[head_]; }
    // Removes the oldest word; nothing when empty.
    void pop() {
        if (!empty()) {
            head_ = static_cast<uint8_t>((head_ + 1) % kWords);
        }
    }
    bool empty() const { return head_ == tail_; }
    uint8_t size() const { return static_cast<uint8_t>((tail_ + kWords - head_) % kWords); }
    void flush() { head_ = tail_; }

  private:
    uint16_t words_[kWords] = {};
    uint8_t head_ = 0;
    uint8_t tail_ = 0;
};

// What the BIOS break handler does on Ctrl-Break: empties the buffer and leaves one zero word,
// which DOS takes as the break at its next check.
inline void storeCtrlBreak(TypeAheadBuffer& buffer) {
    buffer.flush();
    buffer.push(kCtrlBreakWord);
}

// DOS's break check on the buffer: a Ctrl-C word (character 0x03) or a Ctrl-Break word at its
// head is removed. Returns true when one was; the buffer is unchanged otherwise.
inline bool takeBreakWord(TypeAheadBuffer& buffer) {
    if (buffer.empty()) {
        return false;
    }
    const uint16_t word = buffer.front();
    if ((word & 0xFF) != kCtrlCCharacter && word != kCtrlBreakWord) {
        return false;
    }
    buffer.pop();
    return true;
}

}  // namespace firmware
