// Puts the DOS effect page together, build/web/dos.html, one file that
// opens from file:// and from any static host beside the studio's
// index.html: the same content security policy as the studio's (the page
// fetches nothing and runs only its own inline code and WebAssembly), its
// style and markup, PLAY.COM with room for the tables and where that room
// starts, and the emulators package's DOSBox: its script and its wasm,
// inline as base64.
//
//   node make_dos_page.js PLAY.COM EMULATORS_DIST PAGE_DIR OUT.html
"use strict";

const fs = require("fs");
const path = require("path");

const [programFile, distDir, pageDir, outFile] = process.argv.slice(2);
const page = (name) => fs.readFileSync(path.join(pageDir, name), "utf8");
const dist = (name) => fs.readFileSync(path.join(distDir, name));

// Text inside a script element must not end it.
function scriptText(text, name) {
  if (/<\/script/i.test(text)) throw new Error(name + " holds </script");
  return text;
}

// Where the tables' room starts in PLAY.COM: after its mark, found once.
function tablesAt(program) {
  const mark = Buffer.from("VORTAPIX TABLES:");
  const at = program.indexOf(mark);
  if (at < 0 || program.indexOf(mark, at + 1) >= 0) {
    throw new Error(programFile + " does not hold the tables' mark exactly once");
  }
  return at + mark.length;
}

const program = fs.readFileSync(programFile);
const html = [
  '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n',
  '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; ',
  "script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'\">\n",
  '<meta name="viewport" content="width=device-width, initial-scale=1">\n',
  "<title>vortapix: the DOS effect</title>\n<style>\n",
  page("dos_page.css"),
  "</style>\n</head>\n<body>\n",
  page("dos_body.html"),
  `<script type="application/octet-stream" id="dos-program" data-tables-at="${tablesAt(program)}">\n`,
  program.toString("base64"),
  '\n</script>\n<script type="application/octet-stream" id="dos-wasm">\n',
  dist("wdosbox.wasm").toString("base64"),
  "\n</script>\n<script>\n",
  scriptText(dist("emulators.js").toString("utf8"), "emulators.js"),
  "</script>\n<script>\n",
  scriptText(dist("wdosbox.js").toString("utf8"), "wdosbox.js"),
  "</script>\n<script>\n",
  scriptText(page("dos_page.js"), "dos_page.js"),
  "</script>\n</body>\n</html>\n",
].join("");
fs.writeFileSync(outFile, html);
