// The browser host's calls into the script that runs the module (page_imports.h says what
// each does). In a worker they go to Module.fwxPage, which the worker's script makes over the
// memory it shares with the page; under node, without a page, they answer as a host with no
// serial port and no keyboard would.
mergeInto(LibraryManager.library, {
  $fwxNoPage: {
    sleepWord: null,
    sleep: function (millis) {
      if (!fwxNoPage.sleepWord) {
        fwxNoPage.sleepWord = new Int32Array(new SharedArrayBuffer(4));
      }
      Atomics.wait(fwxNoPage.sleepWord, 0, 0, millis);
    },
  },

  fwx_host_now_ms: function () {
    return performance.now();
  },
  fwx_host_wait__deps: ['$fwxNoPage'],
  fwx_host_wait: function (micros) {
    var page = Module['fwxPage'];
    if (page) {
      page.wait(micros / 1000);
    } else {
      fwxNoPage.sleep(micros / 1000);
    }
  },
  fwx_host_has_page: function () {
    return Module['fwxPage'] ? 1 : 0;
  },
  fwx_host_readiness: function (handle) {
    var page = Module['fwxPage'];
    return page ? page.readiness(handle) : 0;
  },

  fwx_serial_open: function (bitRate) {
    var page = Module['fwxPage'];
    if (!page) {
      Module['fwxSerialError'] = 'this host has no serial port';
      return -1;
    }
    return page.serialOpen(bitRate);
  },
  fwx_serial_error: function (buffer, size) {
    var page = Module['fwxPage'];
    var reason = page ? page.serialError() : Module['fwxSerialError'] || '';
    stringToUTF8(reason, buffer, size);
  },
  fwx_serial_set_speed: function (bitRate) {
    var page = Module['fwxPage'];
    return page ? page.serialSetSpeed(bitRate) : -1;
  },
  fwx_serial_set_lines: function (dtr, rts) {
    var page = Module['fwxPage'];
    return page ? page.serialSetLines(dtr !== 0, rts !== 0) : -1;
  },
  fwx_serial_inputs: function () {
    var page = Module['fwxPage'];
    return page ? page.serialInputs() : -1;
  },
  fwx_serial_read: function (buffer, size) {
    var page = Module['fwxPage'];
    return page ? page.serialRead(HEAPU8.subarray(buffer, buffer + size)) : -1;
  },
  fwx_serial_write: function (bytes, count) {
    var page = Module['fwxPage'];
    return page ? page.serialWrite(HEAPU8.subarray(bytes, bytes + count)) : -1;
  },
  fwx_serial_waiting: function () {
    var page = Module['fwxPage'];
    return page ? page.serialWaiting() : 0;
  },
  fwx_serial_queued: function () {
    var page = Module['fwxPage'];
    return page ? page.serialQueued() : 0;
  },
  fwx_serial_finish: function (millis) {
    var page = Module['fwxPage'];
    return page ? page.serialFinish(millis) : 0;
  },
  fwx_serial_release: function () {
    var page = Module['fwxPage'];
    if (page) {
      page.serialRelease();
    }
  },

  fwx_keys_read: function (buffer, size) {
    var page = Module['fwxPage'];
    return page ? page.keysRead(HEAPU8.subarray(buffer, buffer + size)) : 0;
  },
  fwx_screen_publish: function (cells, column, row, visible) {
    var page = Module['fwxPage'];
    if (page) {
      page.screenPublish(HEAPU8.subarray(cells, cells + 4000), column, row, visible !== 0);
    }
  },
});
