// The memory the page and the worker that runs the machine share: a few words of state, the
// screen's cells, and three rings of bytes (from the serial port, to it, and keys). Each ring has
// one writer and one reader; its two counters only grow (modulo 2^32), so that either side reads
// how much it holds without a lock.
'use strict';

const FwxShared = (() => {
  // The words, by index.
  const word = {
    doorbell: 0,       // the page adds one when it has something for the machine
    replyState: 1,     // 0 while a call of the worker waits for the page, 1 when answered
    replyValue: 2,     // the call's result
    txIdle: 3,         // 1 while the page waits for bytes to send
    rxWanted: 4,       // 1 while the page holds bytes the receive ring had no room for
    gone: 5,           // 1 once the serial port was lost
    inFlight: 6,       // bytes handed to the browser that it has not taken yet
    screenGeneration: 7,
    cursorColumn: 8,
    cursorRow: 9,
    cursorVisible: 10,
    rate: 11,          // the port's bit rate
  };
  const kWords = 16;
  const kReplyTextBytes = 256;
  const kScreenBytes = 80 * 25 * 2;
  const kRxCapacity = 1 << 16;
  const kTxCapacity = 1 << 14;
  const kKeysCapacity = 1 << 8;

  const at = {};
  let offset = 0;
  function reserve(name, bytes) {
    at[name] = offset;
    offset += Math.ceil(bytes / 8) * 8;
  }
  reserve('words', kWords * 4);
  reserve('wireFreeAt', 8);  // when what the browser took has left the line (ms, epoch)
  reserve('replyText', kReplyTextBytes);
  reserve('screen', kScreenBytes);
  reserve('rx', 8 + kRxCapacity);
  reserve('tx', 8 + kTxCapacity);
  reserve('keys', 8 + kKeysCapacity);
  const kBytes = offset;

  class Ring {
    constructor(buffer, start, capacity) {
      this.counters = new Int32Array(buffer, start, 2);  // written, read
      this.data = new Uint8Array(buffer, start + 8, capacity);
      this.capacity = capacity;
    }
    count() {
      return (Atomics.load(this.counters, 0) - Atomics.load(this.counters, 1)) >>> 0;
    }
    room() {
      return this.capacity - this.count();
    }
    // Copies in as much of `bytes` as there is room for; returns how much.
    push(bytes) {
      const written = Atomics.load(this.counters, 0);
      const n = Math.min(bytes.length, this.room());
      const first = written & (this.capacity - 1);
      const head = Math.min(n, this.capacity - first);
      this.data.set(bytes.subarray(0, head), first);
      if (n > head) {
        this.data.set(bytes.subarray(head, n), 0);
      }
      Atomics.store(this.counters, 0, (written + n) | 0);
      return n;
    }
    // Copies out up to `target.length` bytes (a multiple of `unit`); returns how many.
    pull(target, unit = 1) {
      const read = Atomics.load(this.counters, 1);
      let n = Math.min(target.length, this.count());
      n -= n % unit;
      const first = read & (this.capacity - 1);
      const head = Math.min(n, this.capacity - first);
      target.set(this.data.subarray(first, first + head), 0);
      if (n > head) {
        target.set(this.data.subarray(0, n - head), head);
      }
      Atomics.store(this.counters, 1, (read + n) | 0);
      return n;
    }
  }

  // The views both sides use over one buffer.
  function views(buffer) {
    return {
      words: new Int32Array(buffer, at.words, kWords),
      wireFreeAt: new Float64Array(buffer, at.wireFreeAt, 1),
      replyText: new Uint8Array(buffer, at.replyText, kReplyTextBytes),
      screen: new Uint8Array(buffer, at.screen, kScreenBytes),
      rx: new Ring(buffer, at.rx, kRxCapacity),
      tx: new Ring(buffer, at.tx, kTxCapacity),
      keys: new Ring(buffer, at.keys, kKeysCapacity),
    };
  }

  // Milliseconds on a clock the page and the worker share (their own clocks start apart).
  function sharedNow() {
    return performance.timeOrigin + performance.now();
  }

  return { word, kBytes, views, sharedNow, Ring };
})();

if (typeof module === 'object') {
  module.exports = FwxShared;
}
