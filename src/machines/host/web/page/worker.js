// The worker that runs fwx: one run (or one check of a pair of payload files) per worker. The
// machine waits here, in Atomics.wait on the word the page rings, so that its clock keeps the
// line's pace whatever the page's timers do (a hidden page's are slowed); what the machine
// needs of the serial port it asks the page for, and waits for the answer.
'use strict';
importScripts('shared.js', 'fwx.js');

const decoder = new TextDecoder();

// The host calls of the module (host_imports.js), over the memory shared with the page.
function pageHost(buffer) {
  const v = FwxShared.views(buffer);
  const w = FwxShared.word;
  let lastBell = 0;
  let lastError = '';

  // A call the page answers: the worker waits until it has.
  function call(op, args) {
    Atomics.store(v.words, w.replyState, 0);
    postMessage({ type: 'call', op, args: args || {} });
    while (Atomics.load(v.words, w.replyState) === 0) {
      Atomics.wait(v.words, w.replyState, 0);
    }
    const length = v.replyText.indexOf(0);
    lastError = decoder.decode(v.replyText.slice(0, length < 0 ? v.replyText.length : length));
    return Atomics.load(v.words, w.replyValue);
  }

  return {
    wait(millis) {
      const bell = Atomics.load(v.words, w.doorbell);
      if (bell !== lastBell) {
        lastBell = bell;
        return;
      }
      Atomics.wait(v.words, w.doorbell, bell, millis);
      lastBell = Atomics.load(v.words, w.doorbell);
    },
    readiness(handle) {
      if (handle === 1) {
        let ready = 0;
        if (v.rx.count() > 0) ready |= 1;
        if (v.tx.room() > 0) ready |= 2;
        if (Atomics.load(v.words, w.gone) !== 0) ready |= 4;
        return ready;
      }
      if (handle === 2) {
        return v.keys.count() >= 2 ? 1 : 0;
      }
      return 0;
    },
    serialOpen(rate) {
      return call('open', { rate });
    },
    serialError() {
      return lastError;
    },
    serialSetSpeed(rate) {
      return call('speed', { rate });
    },
    serialSetLines(dtr, rts) {
      return call('lines', { dtr, rts });
    },
    serialInputs() {
      return call('inputs');
    },
    serialRead(target) {
      const n = v.rx.pull(target);
      if (n === 0 && Atomics.load(v.words, w.gone) !== 0) {
        return -1;
      }
      if (n > 0 && Atomics.exchange(v.words, w.rxWanted, 0) === 1) {
        postMessage({ type: 'rx-room' });
      }
      return n;
    },
    serialWrite(bytes) {
      if (Atomics.load(v.words, w.gone) !== 0) {
        return -1;
      }
      const n = v.tx.push(bytes);
      if (n > 0 && Atomics.exchange(v.words, w.txIdle, 0) === 1) {
        postMessage({ type: 'tx' });
      }
      return n;
    },
    serialWaiting() {
      return v.rx.count();
    },
    serialQueued() {
      const rate = Atomics.load(v.words, w.rate) || 9600;
      const onLine = Math.max(0, v.wireFreeAt[0] - FwxShared.sharedNow());
      return v.tx.count() + Atomics.load(v.words, w.inFlight) + Math.ceil((onLine * rate) / 10000);
    },
    serialFinish(millis) {
      return call('finish', { millis });
    },
    serialRelease() {
      call('release');
    },
    keysRead(target) {
      return v.keys.pull(target, 2);
    },
    screenPublish(cells, column, row, visible) {
      v.screen.set(cells);
      Atomics.store(v.words, w.cursorColumn, column);
      Atomics.store(v.words, w.cursorRow, row);
      Atomics.store(v.words, w.cursorVisible, visible ? 1 : 0);
      Atomics.add(v.words, w.screenGeneration, 1);
    },
  };
}

// A module instance of the compiled `module`, with `settings` added.
function instantiate(module, settings) {
  return createFwx(Object.assign({
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    print(line) {
      postMessage({ type: 'stdout', line });
    },
    printErr(line) {
      postMessage({ type: 'stderr', line });
    },
  }, settings));
}

// Puts the payloads of the two Intel HEX files in the module's store, as fwx-pack puts them
// in an executable. Returns what the module said: the label and CRC, or why it refused them.
function usePayload(fwx, payload) {
  // In a folder of their own, so that no name of theirs meets the run's tvk.cfg; read from
  // there, so that a refusal names the file as the person named it.
  fwx.FS.mkdir('/payload');
  fwx.FS.chdir('/payload');
  fwx.FS.writeFile(payload.loaderName, new Uint8Array(payload.loader));
  fwx.FS.writeFile(payload.modemCodeName, new Uint8Array(payload.modemCode));
  const packed = fwx.ccall('fwx_web_pack_payload', 'number', ['string', 'string', 'string'],
    [payload.loaderName, payload.modemCodeName, payload.label]);
  fwx.FS.chdir('/');
  const text = fwx.UTF8ToString(fwx.ccall('fwx_web_pack_text', 'number', [], []));
  if (packed === 0) {
    return { ok: false, message: text };
  }
  // The new store, laid over the one the module carries.
  const store = fwx.ccall('fwx_web_payload_store', 'number', [], []);
  const size = fwx.ccall('fwx_web_payload_store_size', 'number', [], []);
  fwx.HEAPU8.set(fwx.HEAPU8.slice(packed, packed + size), store);
  return { ok: true, message: text };
}

onmessage = async (event) => {
  const job = event.data;
  if (job.type === 'check') {
    const fwx = await instantiate(job.module, {});
    postMessage({ type: 'checked', result: usePayload(fwx, job.payload) });
    return;
  }
  if (job.type !== 'run') {
    return;
  }
  let summaryPath = '';
  const args = job.args.slice();
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--summary' && i + 1 < args.length) summaryPath = args[i + 1];
    if (args[i].startsWith('--summary=')) summaryPath = args[i].slice(10);
  }
  const fwx = await instantiate(job.module, {
    fwxPage: pageHost(job.shared),
    fwxEnvironment: job.environment,
    onExit(code) {
      const text = (path) => {
        try {
          return path ? fwx.FS.readFile(path, { encoding: 'utf8' }) : null;
        } catch (missing) {
          return null;
        }
      };
      postMessage({ type: 'exit', code, summary: text(summaryPath),
        trace: text(job.environment.FWX_TRACE) });
    },
    onAbort(what) {
      postMessage({ type: 'abort', what: String(what) });
    },
  });
  for (const [name, bytes] of Object.entries(job.files || {})) {
    fwx.FS.writeFile(name, new Uint8Array(bytes));
  }
  if (job.payload) {
    const used = usePayload(fwx, job.payload);
    if (!used.ok) {
      postMessage({ type: 'stderr', line: used.message });
      postMessage({ type: 'exit', code: 64, summary: null });
      return;
    }
  }
  fwx.callMain(args);
};
