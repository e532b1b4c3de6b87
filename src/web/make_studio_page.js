// Puts the studio page together, build/web/index.html, one file that opens
// from file:// and from any static host. The page is composed by the tool's
// own module (its `page` command, the composer of the native programs'
// pages, from the one manifest of the pages' assets); this script hands it
// what the browser build made: the module itself, its wasm as base64 and the
// bundled examples.
//
//   node make_studio_page.js MODULE.js MODULE.wasm EXAMPLES_DIR OUT.html
"use strict";

const fs = require("fs");
const path = require("path");

const [moduleFile, wasmFile, examplesDir, outFile] = process.argv.slice(2);
const wasm = fs.readFileSync(wasmFile);

function examples() {
  const files = {};
  for (const name of fs.readdirSync(examplesDir).sort()) {
    if ((name.endsWith(".txt") && name !== "CMakeLists.txt") || name.endsWith(".bmp")) {
      files[name] = fs.readFileSync(path.join(examplesDir, name)).toString("base64");
    }
  }
  return JSON.stringify({ files });
}

// The module's in-memory files that the page command reads, and the options
// that name them.
const inputs = [
  ["--built", "vortapix_studio.js", fs.readFileSync(moduleFile)],
  ["--data", "studio-examples", "application/json", examples()],
  ["--data", "studio-wasm", "application/octet-stream", "\n" + wasm.toString("base64") + "\n"],
];

async function compose() {
  const create = require(path.resolve(moduleFile));
  let err = "";
  const args = ["page", "/page.html"];
  const module = await create({
    wasmBinary: wasm,
    print: () => {},
    printErr: (text) => (err += text + "\n"),
    quit: (status, toThrow) => {
      throw toThrow;
    },
    preRun: [
      (module) => {
        inputs.forEach((input, i) => {
          const file = "/input" + i;
          module.FS.writeFile(file, input[input.length - 1]);
          args.push(...input.slice(0, -1), file);
        });
      },
    ],
  });
  let status = 0;
  try {
    status = module.callMain(args);
  } catch (error) {
    status = error.status;
    if (status === undefined) throw error;
  }
  if (status !== 0) throw new Error("the studio page was not made: " + err);
  fs.writeFileSync(outFile, module.FS.readFile("/page.html"));
}

compose().catch((error) => {
  console.error(String(error.message || error));
  process.exit(1);
});
