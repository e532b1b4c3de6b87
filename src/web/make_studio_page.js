// Puts the studio page together, build/web/index.html, one file that opens
// from file:// and from any static host: a content security policy that lets
// the page fetch nothing and run only its own inline code and the tool's
// WebAssembly; the style, markup and scripts of src/page (the player's and
// the studio's); the player's first data, from the module itself; the
// bundled examples; and the module, its wasm inline as base64.
//
//   node make_studio_page.js MODULE.js MODULE.wasm PAGE_DIR EXAMPLES_DIR OUT.html
"use strict";

const fs = require("fs");
const path = require("path");

const [moduleFile, wasmFile, pageDir, examplesDir, outFile] = process.argv.slice(2);
const page = (name) => fs.readFileSync(path.join(pageDir, name), "utf8");
const wasm = fs.readFileSync(wasmFile);

// Text inside a script element must not end it.
function scriptText(text, name) {
  if (/<\/script/i.test(text)) throw new Error(name + " holds </script");
  return text;
}

function examples() {
  const files = {};
  for (const name of fs.readdirSync(examplesDir).sort()) {
    if ((name.endsWith(".txt") && name !== "CMakeLists.txt") || name.endsWith(".bmp")) {
      files[name] = fs.readFileSync(path.join(examplesDir, name)).toString("base64");
    }
  }
  return JSON.stringify({ files });
}

async function defaults() {
  const create = require(path.resolve(moduleFile));
  let out = "";
  const module = await create({
    wasmBinary: wasm,
    print: (text) => (out += text),
    quit: (status, toThrow) => {
      throw toThrow;
    },
  });
  try {
    module.callMain(["defaults"]);
  } catch (error) {
    if (error.status !== 0) throw error;
  }
  JSON.parse(out);
  return out;
}

defaults().then((data) => {
  const html = [
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ",
    "script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'\">\n",
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n",
    "<title>vortapix studio</title>\n<style>\n",
    page("player.css"),
    page("studio.css"),
    "</style>\n</head>\n<body class=\"studio\">\n",
    page("studio_body.html"),
    page("player_body.html"),
    "<script type=\"application/json\" id=\"player-data\">",
    scriptText(data, "the player's data"),
    "</script>\n<script type=\"application/json\" id=\"studio-examples\">",
    examples(),
    "</script>\n<script type=\"application/octet-stream\" id=\"studio-wasm\">\n",
    wasm.toString("base64"),
    "\n</script>\n<script>\n",
    scriptText(page("player.js"), "player.js"),
    "</script>\n<script>\n",
    scriptText(fs.readFileSync(moduleFile, "utf8"), moduleFile),
    "</script>\n<script>\n",
    scriptText(page("run_view.js"), "run_view.js"),
    "</script>\n<script>\n",
    scriptText(page("wasm_runner.js"), "wasm_runner.js"),
    "</script>\n<script>\n",
    scriptText(page("studio.js"), "studio.js"),
    "</script>\n</body>\n</html>\n",
  ].join("");
  fs.writeFileSync(outFile, html);
});
