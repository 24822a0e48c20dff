// The variables of the run: those the worker's script was given for it, or node's own.
Module['preRun'] = (Module['preRun'] || []).concat(function () {
  var given = Module['fwxEnvironment'];
  if (!given && typeof process === 'object' && process.env) {
    given = process.env;
  }
  for (var name in given || {}) {
    ENV[name] = given[name];
  }
});
