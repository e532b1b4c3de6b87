// The Node.js commands. The wasm file beside this script, of the same name,
// is read at once (Node's fetch takes no file names); the variables the tool
// reads come from the process's environment (the C library's own holds its
// defaults).
Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (process.env.SOURCE_DATE_EPOCH !== undefined) ENV['SOURCE_DATE_EPOCH'] = process.env.SOURCE_DATE_EPOCH;
});
