// The studio's runner: the tool compiled into the page. Each command gets an
// instance of the module of its own, with the input files in its memory, so
// that no state of one run reaches the next. run() gives the run's result
// as the module builds it (run_result.h: its tables, sets, messages and
// reports), the form the live preview's runner gives too; include() gives
// the include file of a run's tables as vortapix-preview writes it; names()
// the evaluator's functions and constants.
"use strict";

window.vortapixWasmRunner = function (wasmBytes) {
  const wasm = WebAssembly.compile(wasmBytes);
  const encoder = new TextEncoder();
  // The folder of the module's in-memory files that a run starts in.
  const runFolder = "/studio";

  async function command(args, files) {
    const compiled = await wasm;
    let out = "";
    let err = "";
    let status = null;
    const instance = await createVortapixStudio({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made));
        return {};
      },
      print: (text) => (out += text + "\n"),
      printErr: (text) => (err += text + "\n"),
      quit: (code, toThrow) => {
        status = code;
        throw toThrow;
      },
      preRun: [
        (module) => {
          module.FS.mkdir(runFolder);
          module.FS.chdir(runFolder);
          for (const [name, bytes] of files) module.FS.writeFile(name, bytes);
        },
      ],
    });
    try {
      const returned = instance.callMain(args);
      if (status === null) status = returned;
    } catch (error) {
      if (status === null) {
        status = 1;
        err += String(error) + "\n";
      }
    }
    const read = (name) => {
      try {
        return instance.FS.readFile(name.startsWith("/") ? name : runFolder + "/" + name);
      } catch (error) {
        return null;
      }
    };
    return { status, out, err, read };
  }

  // The instruction file <name>.txt and the bitmaps, as the tool's files.
  const inputFiles = (input) => [
    [input.name + ".txt", encoder.encode(input.text)],
    ...input.bitmaps,
  ];

  // One run of the tool on `input` ({name, text, seed, bitmaps}): its
  // result. A module that ended without writing one (it broke down) gives
  // a result of its own with what the module said as the error.
  async function run(input) {
    const made = await command(
      ["run", "--seed", String(input.seed), input.name + ".txt", input.name + ".msc"],
      inputFiles(input),
    );
    const json = made.read("/run-result.json");
    if (json) return JSON.parse(new TextDecoder().decode(json));
    const text = made.err.trim() || "the run gave no result (status " + made.status + ")";
    return {
      tables: null,
      used: 0,
      sets: [],
      messages: [{ kind: "error", line: null, from: null, to: null, text }],
      reports: made.out,
    };
  }

  // The include file of `kind` (h, inc, i) for the tables `bytes` that
  // `input` gave, as vortapix-preview --sets <name>.txt <name>.msc
  // <name>.<kind> writes it; null when the tool refused.
  async function include(input, bytes, kind) {
    const picture = input.name + "." + kind;
    const result = await command(
      ["include", input.name + ".txt", input.name + ".msc", picture],
      [...inputFiles(input), [input.name + ".msc", bytes]],
    );
    return result.status === 0 ? result.read(picture) : null;
  }

  // The tables `bytes` of `input` as the DOS effect draws them, from the
  // preview's own code: dosColours() gives the colour table of the entries
  // in use and the bitmaps' palette (16 red, green, blue bytes) after it,
  // dosFrame() frame `frame` as the effect's FRAME.BIN holds it. Each gives
  // {bytes}, or {error} with the tool's message when it refused.
  async function dosOutput(input, bytes, args) {
    const made = input.name + ".dos";
    const tables = input.name + ".msc";
    const result = await command(
      [args[0], input.name + ".txt", tables, ...args.slice(1), made],
      [...inputFiles(input), [tables, bytes]],
    );
    const written = result.status === 0 ? result.read(made) : null;
    return written ? { bytes: written } : { error: result.err.trim() || "the tool failed" };
  }
  const dosColours = (input, bytes) => dosOutput(input, bytes, ["dos-colours"]);
  const dosFrame = (input, bytes, frame) => dosOutput(input, bytes, ["dos-frame", String(frame)]);

  // The HTML player of the tables `bytes` that `input` gave, as
  // vortapix-preview --sets <name>.txt <name>.msc <name>.html writes it.
  async function player(input, bytes) {
    const page = input.name + ".html";
    const result = await command(
      ["player", input.name + ".txt", input.name + ".msc", page],
      [...inputFiles(input), [input.name + ".msc", bytes]],
    );
    return result.status === 0 ? result.read(page) : null;
  }

  // The bitmaps' 16 fixed colours, [[r, g, b], ...].
  async function palette() {
    const result = await command(["palette"], []);
    return result.status === 0 ? JSON.parse(result.out) : null;
  }

  // The 320x200 colour indices `pixels` as a BMP of `bpp` (1 or 4) bits, by
  // the tool's own writer; null when it refused.
  async function bitmap(pixels, bpp) {
    const result = await command(
      ["bitmap", "pixels", String(bpp), "picture.bmp"],
      [["pixels", pixels]],
    );
    return result.status === 0 ? result.read("picture.bmp") : null;
  }

  // The evaluator's functions and constants, [{name, kind, args, meaning}],
  // from its own table, for the editor's completion and hover text.
  async function names() {
    const result = await command(["names"], []);
    try {
      return result.status === 0 ? JSON.parse(result.out) : [];
    } catch (error) {
      return [];
    }
  }

  // The frames of the GIF of the tables `bytes` that `input` gave, as
  // vortapix-preview --sets writes it with `settings` ({frames, delay, point,
  // background}: the colours as RRGGBB), laid out as studio_main.cpp says
  // for the page's encoder: {bytes}, or {error}.
  const gifFrames = (input, bytes, settings) =>
    dosOutput(input, bytes, [
      "gif-frames",
      ...[settings.frames, settings.delay, settings.point, settings.background].map(String),
    ]);

  return { run, include, player, palette, bitmap, names, dosColours, dosFrame, gifFrames };
};
