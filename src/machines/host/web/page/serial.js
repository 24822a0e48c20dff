// The page's side of the serial port: the Web Serial port the person chose, between the browser
// and the rings the worker's machine reads and writes.
//
// - The port is opened 8N1 without flow control; the program obeys XON and XOFF itself.
// - Bytes the port delivers go into the receive ring as they come; when it is full the page
//   stops reading (the port's own buffer then fills, and the modem's flow control acts on it)
//   until the worker says it has taken some.
// - Bytes the machine sends are handed to the port as they come. `inFlight` counts those the
//   browser has not taken yet, and `wireFreeAt` when those it took have left the line at the
//   port's rate: the browser says when it took bytes, not when they left the adapter.
// - The browser sets the rate only when it opens the port: a rate change closes the port once
//   what was handed to it has been taken, opens it again at the new rate, and sets DTR and RTS
//   again as they were.
// - A port that fails (unplugged, a read or write error) is marked gone: the worker's reads and
//   writes fail from then on, as a hung-up device's do.
'use strict';

const kBufferBytes = 16384;

class FwxPageSerial {
  // `port` is a SerialPort (or anything with its methods); `buffer` the memory shared with the
  // worker.
  constructor(port, buffer) {
    this.port = port;
    this.v = FwxShared.views(buffer);
    this.w = FwxShared.word;
    this.isOpen = false;
    this.dtr = true;
    this.rts = true;
    this.rate = 0;
    this.pendingWrites = new Set();
    this.wakeWriter = null;
    this.wakeReader = null;
    this.loops = [];
    this.opens = 0;
    this.lostReason = '';
    this.readErrors = 0;
  }

  ring() {
    Atomics.add(this.v.words, this.w.doorbell, 1);
    Atomics.notify(this.v.words, this.w.doorbell);
  }

  lost(error) {
    if (this.closing) {
      return;
    }
    if (Atomics.exchange(this.v.words, this.w.gone, 1) === 0) {
      this.lostReason = String(error && error.message ? error.message : error);
    }
    this.ring();
    this.stirWriter();
  }

  async open(rate) {
    // A buffer of a second and more of the line, so that the page's thread, busy for a moment,
    // does not make the browser drop what the modem sent.
    await this.port.open({
      baudRate: rate, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none',
      bufferSize: kBufferBytes,
    });
    this.isOpen = true;
    this.opens += 1;
    this.rate = rate;
    Atomics.store(this.v.words, this.w.rate, rate);
    await this.applyLines();
    this.stopping = false;
    this.loops = [this.readLoop(), this.writeLoop()];
  }

  async applyLines() {
    await this.port.setSignals({ dataTerminalReady: this.dtr, requestToSend: this.rts });
  }

  async setLines(dtr, rts) {
    this.dtr = dtr;
    this.rts = rts;
    await this.applyLines();
  }

  // The modem's status lines as the worker reads them: bit 0 CTS, 1 DSR, 2 RI, 3 DCD.
  async inputs() {
    const s = await this.port.getSignals();
    return (s.clearToSend ? 1 : 0) | (s.dataSetReady ? 2 : 0) | (s.ringIndicator ? 4 : 0) |
      (s.dataCarrierDetect ? 8 : 0);
  }

  async readLoop() {
    // A framing or parity error, a break or an overrun of the browser's buffer ends the read
    // stream and the port gives a new one: the bytes in question are lost, as an overrun
    // loses them on a UART, and reading goes on. Anything else is the port gone.
    const kGoesOn = ['BufferOverrunError', 'BreakError', 'FramingError', 'ParityError'];
    while (!this.stopping && this.port.readable) {
      const reader = this.port.readable.getReader();
      this.reader = reader;
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) {
            break;
          }
          await this.deliver(value);
        }
      } catch (error) {
        if (!kGoesOn.includes(error && error.name)) {
          this.lost(error);
          return;
        }
        this.readErrors += 1;
        continue;
      } finally {
        reader.releaseLock();
        this.reader = null;
      }
      break;
    }
    if (!this.stopping) {
      this.lost(new Error('the port closed'));
    }
  }

  async deliver(bytes) {
    let at = 0;
    while (at < bytes.length) {
      const n = this.v.rx.push(bytes.subarray(at));
      at += n;
      if (n > 0) {
        this.ring();
      }
      if (at < bytes.length) {
        await this.roomToReceive();
      }
    }
  }

  roomToReceive() {
    return new Promise((resolve) => {
      this.wakeReader = resolve;
      Atomics.store(this.v.words, this.w.rxWanted, 1);
      if (this.v.rx.room() > 0 && Atomics.exchange(this.v.words, this.w.rxWanted, 0) === 1) {
        this.wakeReader = null;
        resolve();
      }
    });
  }

  // The worker took bytes from a full receive ring.
  roomMade() {
    const wake = this.wakeReader;
    this.wakeReader = null;
    if (wake) wake();
  }

  bytesToSend() {
    return new Promise((resolve) => {
      this.wakeWriter = resolve;
      Atomics.store(this.v.words, this.w.txIdle, 1);
      if ((this.v.tx.count() > 0 || this.stopping) &&
          Atomics.exchange(this.v.words, this.w.txIdle, 0) === 1) {
        this.wakeWriter = null;
        resolve();
      }
    });
  }

  // The worker put bytes in an empty send ring, or the writer must look again.
  stirWriter() {
    const wake = this.wakeWriter;
    this.wakeWriter = null;
    if (wake) wake();
  }

  async writeLoop() {
    const writer = this.port.writable.getWriter();
    try {
      while (!this.stopping && Atomics.load(this.v.words, this.w.gone) === 0) {
        const n = this.v.tx.count();
        if (n === 0) {
          await this.bytesToSend();
          continue;
        }
        const chunk = new Uint8Array(n);
        this.v.tx.pull(chunk);
        Atomics.add(this.v.words, this.w.inFlight, n);
        await writer.ready;
        const written = writer.write(chunk).then(() => {
          Atomics.sub(this.v.words, this.w.inFlight, n);
          const now = FwxShared.sharedNow();
          this.v.wireFreeAt[0] = Math.max(this.v.wireFreeAt[0], now) + (n * 10000) / this.rate;
        }, (error) => {
          Atomics.sub(this.v.words, this.w.inFlight, n);
          this.lost(error);
        });
        this.pendingWrites.add(written);
        written.then(() => this.pendingWrites.delete(written));
      }
      await Promise.all([...this.pendingWrites]);
    } finally {
      writer.releaseLock();
    }
  }

  // Stops both loops, once what was handed to the browser has been taken, and closes the port.
  async close() {
    if (!this.isOpen) {
      return;
    }
    this.stopping = true;
    this.stirWriter();
    const [reading, writing] = this.loops;
    await writing.catch(() => {});
    this.closing = true;
    if (this.reader) {
      await this.reader.cancel().catch(() => {});
    }
    this.roomMade();
    await reading.catch(() => {});
    this.isOpen = false;
    try {
      await this.port.close();
    } finally {
      this.closing = false;
    }
  }

  async setSpeed(rate) {
    await this.close();
    await this.open(rate);
  }

  // Bytes that have not left: those in the ring, those the browser has not taken, and the line
  // time of those it took.
  unsent() {
    const onLine = Math.max(0, this.v.wireFreeAt[0] - FwxShared.sharedNow());
    return this.v.tx.count() + Atomics.load(this.v.words, this.w.inFlight) +
      Math.ceil((onLine * this.rate) / 10000);
  }

  // At the end of the run: waits at most `millis` for what was sent to leave, then closes.
  // Returns the bytes that had not left.
  async finish(millis) {
    const deadline = performance.now() + millis;
    while (this.unsent() > 0 && Atomics.load(this.v.words, this.w.gone) === 0 &&
           performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    const dropped = this.unsent();
    await this.release();
    return dropped;
  }

  // Closes the port whatever state it is in; nothing is waited for past the browser's close.
  async release() {
    try {
      await this.close();
    } catch (ignored) {
      this.isOpen = false;
    }
  }
}
