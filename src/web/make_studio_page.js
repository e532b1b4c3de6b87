// Puts the studio page together, build/web/index.html, one file that opens
// from file:// and from any static host. The page is composed by the
// pages' own composer, the one of the native programs' pages, compiled for
// Node (vortapix_page_maker, from the one manifest of the pages' assets);
// this script hands it what the browser build made: the module, its wasm as
// base64, the bundled editor, and the bundled examples.
//
//   node make_studio_page.js MAKER.js MODULE.js MODULE.wasm EDITOR.js EXAMPLES_DIR OUT.html
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");

const [makerFile, moduleFile, wasmFile, editorFile, examplesDir, outFile] = process.argv.slice(2);

function examples() {
  const files = {};
  for (const name of fs.readdirSync(examplesDir).sort()) {
    if ((name.endsWith(".txt") && name !== "CMakeLists.txt") || name.endsWith(".bmp")) {
      files[name] = fs.readFileSync(path.join(examplesDir, name)).toString("base64");
    }
  }
  return JSON.stringify({ files });
}

// The data elements' texts, in files beside the page for the maker to read.
const examplesFile = outFile + ".examples.json";
const wasmTextFile = outFile + ".wasm.b64";
fs.writeFileSync(examplesFile, examples());
fs.writeFileSync(wasmTextFile, "\n" + fs.readFileSync(wasmFile).toString("base64") + "\n");

const made = childProcess.spawnSync(
  process.execPath,
  [
    // Node's fetch would take the wasm's file name for an address.
    "--no-experimental-fetch",
    makerFile,
    outFile,
    ...["--built", "vortapix_studio.js", moduleFile],
    ...["--built", "studio_editor.js", editorFile],
    ...["--data", "studio-examples", "application/json", examplesFile],
    ...["--data", "studio-wasm", "application/octet-stream", wasmTextFile],
  ],
  { stdio: "inherit" },
);
fs.rmSync(examplesFile, { force: true });
fs.rmSync(wasmTextFile, { force: true });
if (made.status !== 0) {
  fs.rmSync(outFile, { force: true });
  process.exit(1);
}
