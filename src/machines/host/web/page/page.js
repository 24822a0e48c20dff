// The page: the settings of a run, the PC's screen and keys, the serial port the person chooses,
// and the worker that runs fwx (worker.js).
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const kDrawEveryMs = 100;

  const state = {
    module: null,      // fwx.wasm, compiled once
    port: null,        // the SerialPort chosen
    portName: '',
    script: null,      // tvk.cfg's bytes
    payload: null,     // the dropped HEX files, once the module accepted them
    run: null,         // the run under way
    lastExit: null,    // how the last run ended: { code, summary, screen }
  };

  function notice(text) {
    const p = document.createElement('p');
    p.textContent = text;
    $('notices').appendChild(p);
  }

  // What this browser cannot do, said before anything fails.
  function checkBrowser() {
    let usable = true;
    if (!('serial' in navigator)) {
      notice('This browser has no Web Serial, so this page cannot reach a serial port here. ' +
        'Use Chrome, Edge or another browser of the Chromium family on a desktop computer; ' +
        'the rehearsal with the simulated modem works in this one.');
      $('choose-port').disabled = true;
      $('wired-serial').disabled = true;
    }
    if (!window.crossOriginIsolated || typeof SharedArrayBuffer === 'undefined') {
      notice('This page was served without the headers it needs: Cross-Origin-Opener-Policy: ' +
        'same-origin and Cross-Origin-Embedder-Policy: require-corp (the machine waits in a ' +
        'worker on memory it shares with the page). See README: serving the site.');
      usable = false;
    }
    if (!window.isSecureContext) {
      notice('Web Serial needs a secure page: https, or http on localhost.');
    }
    return usable;
  }

  async function compileModule() {
    const response = fetch('fwx.wasm');
    try {
      return await WebAssembly.compileStreaming(response);
    } catch (notStreamed) {
      // A server that does not say application/wasm: compiled from the bytes.
      return WebAssembly.compile(await (await fetch('fwx.wasm')).arrayBuffer());
    }
  }

  // The screen: 80x25 cells of character and attribute, drawn in runs of one attribute.
  function drawScreen(cells, column, row, cursorVisible) {
    const html = [];
    const escape = (c) => (c === '<' ? '&lt;' : c === '>' ? '&gt;' : c === '&' ? '&amp;' : c);
    for (let r = 0; r < 25; ++r) {
      let run = '';
      let runAttribute = -1;
      const flush = () => {
        if (run) {
          html.push(`<span class="f${runAttribute & 15} b${(runAttribute >> 4) & 7}">${run}</span>`);
        }
        run = '';
      };
      for (let c = 0; c < 80; ++c) {
        const character = cells[(r * 80 + c) * 2];
        const attribute = cells[(r * 80 + c) * 2 + 1];
        const glyph = escape(FwxCp437[character]);
        if (cursorVisible && r === row - 1 && c === column - 1) {
          flush();
          html.push(`<span class="cursor f${attribute & 15} b${(attribute >> 4) & 7}">${glyph}</span>`);
          continue;
        }
        if (attribute !== runAttribute) {
          flush();
          runAttribute = attribute;
        }
        run += glyph;
      }
      flush();
      html.push('\n');
    }
    $('screen').innerHTML = html.join('');
  }

  // The screen's text, row by row, trailing blanks removed.
  function screenText(cells) {
    const rows = [];
    for (let r = 0; r < 25; ++r) {
      let text = '';
      for (let c = 0; c < 80; ++c) {
        text += FwxCp437[cells[(r * 80 + c) * 2]];
      }
      rows.push(text.replace(/\s+$/, ''));
    }
    return rows.join('\n').replace(/\n+$/, '');
  }

  function showScreen(run) {
    const generation = Atomics.load(run.v.words, FwxShared.word.screenGeneration);
    if (generation === run.shownGeneration) {
      return;
    }
    run.shownGeneration = generation;
    const w = FwxShared.word;
    drawScreen(run.v.screen, Atomics.load(run.v.words, w.cursorColumn),
      Atomics.load(run.v.words, w.cursorRow), Atomics.load(run.v.words, w.cursorVisible) !== 0);
  }

  // Keys as the PC's keyboard gives them: scan code and character; scan code 0 lets the
  // module find the key of a character.
  const kScanCodes = {
    ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4B, ArrowRight: 0x4D, Home: 0x47, End: 0x4F,
    PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
    F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
    F10: 0x44,
  };
  function keyOf(event) {
    if ((event.key === 'Pause' || event.key === 'Cancel') && event.ctrlKey) return [0xFF, 1];
    if (event.key === 'Enter') return [0, 13];
    if (event.key === 'Backspace') return [0, 8];
    if (event.key === 'Escape') return [0, 27];
    if (event.key === 'Tab') return [0, 9];
    if (kScanCodes[event.key] !== undefined) return [kScanCodes[event.key], 0];
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (code >= 128) return null;
      if (event.ctrlKey && /[a-z]/i.test(event.key)) return [0, code & 0x1F];
      return [0, code];
    }
    return null;
  }

  function onKey(event) {
    const run = state.run;
    const key = keyOf(event);
    if (!run || !key || event.altKey || event.metaKey) {
      return;
    }
    event.preventDefault();
    run.v.keys.push(Uint8Array.from(key));
    run.ring();
  }

  // What the chosen port or the simulated modem is wired as: the port the switches choose (the
  // last /c=, COM2 when none), or the base address /a= names, with the line /i= names.
  function environmentFor(value, switches) {
    const environment = {};
    const words = switches.split(/\s+/);
    const last = (pattern) => words.map((word) => pattern.exec(word)).filter(Boolean).pop();
    const custom = last(/^\/a=([0-9a-f]{1,4})$/i);
    if (custom) {
      const base = custom[1].toUpperCase();
      environment[`FWX_PORT_${base}`] = value;
      const irq = last(/^\/i=([0-9])$/i);
      if (irq) environment[`FWX_PORT_${base}_IRQ`] = irq[1];
    } else {
      const com = last(/^\/c=([1-4])$/i);
      environment[`FWX_COM${com ? com[1] : 2}`] = value;
    }
    if ($('allow-test-image').checked) {
      environment.FWX_ALLOW_TEST_IMAGE = '1';
    }
    if ($('keep-trace').checked) {
      environment.FWX_TRACE = '/fwx-trace.txt';
    }
    return environment;
  }

  // A call of the worker: done, and the answer put where the worker waits for it.
  function answer(run, value, text) {
    const bytes = new TextEncoder().encode(text || '');
    run.v.replyText.fill(0);
    run.v.replyText.set(bytes.subarray(0, run.v.replyText.length - 1));
    Atomics.store(run.v.words, FwxShared.word.replyValue, value);
    Atomics.store(run.v.words, FwxShared.word.replyState, 1);
    Atomics.notify(run.v.words, FwxShared.word.replyState);
  }

  function reason(error) {
    return String(error && error.message ? error.message : error);
  }

  async function serve(run, op, args) {
    const serial = run.serial;
    try {
      if (!serial) {
        answer(run, -1, 'no serial port was chosen on the page');
        return;
      }
      switch (op) {
        case 'open':
          if (serial.isOpen) {
            answer(run, -1, 'the port is open already');
            return;
          }
          await serial.open(args.rate);
          answer(run, 0);
          return;
        case 'speed':
          await serial.setSpeed(args.rate);
          answer(run, 0);
          return;
        case 'lines':
          await serial.setLines(args.dtr, args.rts);
          answer(run, 0);
          return;
        case 'inputs':
          answer(run, await serial.inputs());
          return;
        case 'finish':
          answer(run, await serial.finish(args.millis));
          return;
        case 'release':
          await serial.release();
          answer(run, 0);
          return;
        default:
          answer(run, -1, `unknown call ${op}`);
      }
    } catch (error) {
      answer(run, -1, reason(error));
    }
  }

  function say(line) {
    $('messages').textContent += line + '\n';
  }

  // A file of the run offered for download from the link `id`.
  function offer(id, text, type) {
    const link = $(id);
    if (link.href) URL.revokeObjectURL(link.href);
    link.hidden = !text;
    if (text) link.href = URL.createObjectURL(new Blob([text], { type }));
  }

  async function endRun(run, code, summary, trace) {
    if (state.run !== run) {
      return;
    }
    if (run.serial) {
      await run.serial.release();
    }
    run.worker.terminate();
    showScreen(run);
    state.run = null;
    $('stop').disabled = true;
    const text = screenText(run.v.screen);
    state.lastExit = { code, summary, trace, screen: text,
      opens: run.serial ? run.serial.opens : 0 };
    $('ending').textContent = `fwx ended with exit code ${code}.`;
    offer('summary', summary, 'application/json');
    offer('trace', trace, 'text/plain');
    $('start').disabled = false;
  }

  // Ends the run under way at once, as closing the page would: the worker is stopped where it
  // is and the port closed (what the program had not sent is not sent).
  async function stop() {
    const run = state.run;
    if (!run) {
      return;
    }
    run.worker.terminate();
    say('fwx: stopped on the page');
    await endRun(run, 0x23, null, null);
  }

  async function start() {
    if (state.run) {
      return;
    }
    const wired = document.querySelector('input[name=wired]:checked').value;
    if (wired === 'serial' && !state.port) {
      say('fwx: choose the serial port first');
      return;
    }
    const switches = $('switches').value.trim();
    const options = $('sim-options').value.trim();
    const value = wired === 'sim' ? (options ? `sim:${options}` : 'sim') : state.portName;
    const buffer = new SharedArrayBuffer(FwxShared.kBytes);
    const run = {
      v: FwxShared.views(buffer),
      worker: new Worker('worker.js'),
      serial: wired === 'serial' ? new FwxPageSerial(state.port, buffer) : null,
      shownGeneration: -1,
      ring() {
        Atomics.add(this.v.words, FwxShared.word.doorbell, 1);
        Atomics.notify(this.v.words, FwxShared.word.doorbell);
      },
    };
    state.run = run;
    $('start').disabled = true;
    $('stop').disabled = false;
    $('messages').textContent = '';
    $('ending').textContent = '';
    $('summary').hidden = true;
    $('trace').hidden = true;
    run.worker.onmessage = (event) => {
      const m = event.data;
      if (m.type === 'call') serve(run, m.op, m.args);
      else if (m.type === 'tx') run.serial && run.serial.stirWriter();
      else if (m.type === 'rx-room') run.serial && run.serial.roomMade();
      else if (m.type === 'stderr' || m.type === 'stdout') say(m.line);
      else if (m.type === 'exit') endRun(run, m.code, m.summary, m.trace);
      else if (m.type === 'abort') {
        say(`fwx stopped: ${m.what}`);
        endRun(run, 70, null, null);
      }
    };
    run.worker.onerror = (event) => {
      say(`fwx stopped: ${event.message}`);
      endRun(run, 70, null, null);
    };
    const args = switches ? switches.split(/\s+/) : [];
    args.push('--summary', '/fwx-summary.json');
    const files = {};
    if (state.script) files['tvk.cfg'] = state.script;
    run.worker.postMessage({
      type: 'run', module: state.module, shared: buffer, args,
      environment: environmentFor(value, switches), files, payload: state.payload,
    });
    $('screen').focus();
    // The screen is drawn a few times a second at most: each picture takes the page's thread,
    // which also carries the serial port's bytes.
    let drawn = 0;
    const frame = (now) => {
      if (state.run === run) {
        if (now - drawn >= kDrawEveryMs) {
          drawn = now;
          showScreen(run);
        }
        requestAnimationFrame(frame);
      }
    };
    requestAnimationFrame(frame);
  }

  async function choosePort() {
    try {
      const port = await navigator.serial.requestPort();
      const info = port.getInfo ? port.getInfo() : {};
      const hex = (n) => n.toString(16).padStart(4, '0');
      state.port = port;
      state.portName = info.usbVendorId !== undefined ?
        `usb:${hex(info.usbVendorId)}:${hex(info.usbProductId)}` : 'serial port';
      $('port-name').textContent = state.portName;
      $('wired-serial').checked = true;
    } catch (error) {
      // The person closed the browser's chooser, or chose nothing.
      say(`fwx: no serial port chosen (${reason(error)})`);
    }
  }

  // The two HEX files: checked by the module, as fwx-pack checks them, before a run takes them.
  async function takeHexFiles(fileList) {
    const files = [...fileList];
    const shown = $('payload-shown');
    if (files.length !== 2) {
      shown.textContent = 'Two files are needed: the loader, then the modem code.';
      shown.classList.add('refused');
      return;
    }
    // Files dropped together come in no order of the person's: one named as the loader is
    // taken as the loader.
    const named = files.map((file) => /loader/i.test(file.name));
    if (named[1] && !named[0]) {
      files.reverse();
    }
    const payload = {
      loaderName: files[0].name,
      loader: await files[0].arrayBuffer(),
      modemCodeName: files[1].name === files[0].name ? `${files[1].name}.2` : files[1].name,
      modemCode: await files[1].arrayBuffer(),
      label: $('payload-label').value,
    };
    const worker = new Worker('worker.js');
    const result = await new Promise((resolve) => {
      worker.onmessage = (event) => resolve(event.data.result);
      worker.onerror = (event) => resolve({ ok: false, message: event.message });
      worker.postMessage({ type: 'check', module: state.module, payload });
    });
    worker.terminate();
    shown.classList.toggle('refused', !result.ok);
    if (result.ok) {
      state.payload = payload;
      shown.textContent = `Dropped payload: ${result.message}. It stays only while this page ` +
        'is open.';
    } else {
      state.payload = null;
      shown.textContent = `Refused: ${result.message}. The page's own payload stays.`;
    }
  }

  async function main() {
    const usable = checkBrowser();
    $('screen').addEventListener('keydown', onKey);
    $('choose-port').addEventListener('click', choosePort);
    $('start').addEventListener('click', start);
    $('stop').addEventListener('click', stop);
    $('script-file').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      state.script = file ? await file.arrayBuffer() : null;
    });
    $('script-clear').addEventListener('click', () => {
      state.script = null;
      $('script-file').value = '';
    });
    $('hex-files').addEventListener('change', (event) => takeHexFiles(event.target.files));
    $('payload-clear').addEventListener('click', () => {
      state.payload = null;
      $('payload-shown').textContent = "This page's own payload.";
      $('payload-shown').classList.remove('refused');
    });
    const drop = $('payload-drop');
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      takeHexFiles(event.dataTransfer.files);
    });
    // However the page goes, the port is closed (the browser closes it too when the page is
    // gone; this lets it go at once).
    window.addEventListener('pagehide', () => {
      if (state.run && state.run.serial) state.run.serial.release();
    });
    drawScreen(new Uint8Array(4000).fill(0x07).map((x, i) => (i % 2 ? 0x07 : 0x20)), 1, 1, false);
    if (!usable) {
      return;
    }
    state.module = await compileModule();
    $('start').disabled = false;
  }

  // For the page's tests and for anyone who scripts the page: how the last run ended.
  window.fwxPage = {
    lastExit: () => state.lastExit,
    running: () => state.run !== null,
    ready: () => state.module !== null,
    takeHexFiles,
  };

  main();
})();
