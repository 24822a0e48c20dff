// A stand-in for the browser's SerialPort, for the page's tests: the same methods and streams,
// forwarded over a WebSocket to the test's bridge, which drives a pty as the browser's serial
// driver would drive the adapter. Everything but the browser's own serial code is the page's.
'use strict';

class FwxBridgePort {
  constructor(url) {
    this.url = url;
    this.readable = null;
    this.writable = null;
    this.replies = [];     // control calls waiting for their answer, in order
    this.writes = [];      // writes waiting for the bridge to have written them
    this.lostDevice = false;
  }

  getInfo() {
    return { usbVendorId: 0x0403, usbProductId: 0x6001 };
  }

  connect() {
    if (this.ready) return this.ready;
    this.ready = new Promise((resolve, reject) => {
      this.ws = new WebSocket(this.url);
      this.ws.binaryType = 'arraybuffer';
      this.ws.onopen = () => resolve();
      this.ws.onerror = () => reject(new DOMException('The bridge is not there.', 'NetworkError'));
      this.ws.onmessage = (event) => this.receive(event.data);
    });
    return this.ready;
  }

  receive(data) {
    if (typeof data !== 'string') {
      if (this.readController) this.readController.enqueue(new Uint8Array(data));
      return;
    }
    const message = JSON.parse(data);
    if (message.op === 'wrote') {
      const write = this.writes.shift();
      if (write) write.resolve();
    } else if (message.op === 'lost') {
      this.lose();
    } else {
      const reply = this.replies.shift();
      if (!reply) return;
      if (message.op === 'error') reply.reject(new DOMException(message.message, 'NetworkError'));
      else reply.resolve(message);
    }
  }

  lose() {
    this.lostDevice = true;
    const lost = () => new DOMException('The device has been lost.', 'NetworkError');
    if (this.readController) {
      this.readController.error(lost());
      this.readController = null;
    }
    for (const write of this.writes.splice(0)) write.reject(lost());
  }

  async call(message) {
    await this.connect();
    return new Promise((resolve, reject) => {
      this.replies.push({ resolve, reject });
      this.ws.send(JSON.stringify(message));
    });
  }

  async open(options) {
    if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
    if (this.lostDevice) throw new DOMException('The device has been lost.', 'NetworkError');
    await this.call({ op: 'open', rate: options.baudRate, dataBits: options.dataBits,
      stopBits: options.stopBits, parity: options.parity, flowControl: options.flowControl });
    this.newReadable();
    this.writable = new WritableStream({
      write: (chunk) => new Promise((resolve, reject) => {
        if (this.lostDevice) {
          reject(new DOMException('The device has been lost.', 'NetworkError'));
          return;
        }
        this.writes.push({ resolve, reject });
        this.ws.send(chunk);
      }),
    });
  }

  newReadable() {
    this.readable = new ReadableStream({
      start: (controller) => { this.readController = controller; },
      cancel: () => { this.readController = null; },
    });
  }

  // What Chromium does when its buffer overruns: the read stream ends in an error, and the
  // port, still open, gives a new one.
  overrun() {
    if (!this.readController) return;
    this.readController.error(new DOMException('Buffer overrun', 'BufferOverrunError'));
    this.newReadable();
  }

  async close() {
    if ((this.readable && this.readable.locked) || (this.writable && this.writable.locked)) {
      throw new TypeError('Cannot close a serial port while its streams are locked.');
    }
    this.readable = null;
    this.writable = null;
    this.readController = null;
    if (!this.lostDevice) await this.call({ op: 'close' });
  }

  async setSignals(signals) {
    await this.call({ op: 'signals', dtr: !!signals.dataTerminalReady,
      rts: !!signals.requestToSend });
  }

  async getSignals() {
    const s = await this.call({ op: 'getSignals' });
    return { clearToSend: s.cts, dataSetReady: s.dsr, ringIndicator: s.ri,
      dataCarrierDetect: s.dcd };
  }
}

// The page asks navigator.serial for a port: it gets the stand-in for `url`'s bridge.
function fwxUseBridge(url) {
  const port = new FwxBridgePort(url);
  window.fwxBridgePort = port;
  Object.defineProperty(navigator, 'serial', {
    configurable: true,
    value: { requestPort: async () => port, getPorts: async () => [port] },
  });
  return port;
}
