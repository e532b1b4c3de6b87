// The studio's runner: the tool compiled into the page. Each command gets an
// instance of the module of its own, with the input files in its memory, so
// that no state of one run reaches the next. run() gives a run as the view
// shows it (run_view.js) and the bytes of its tables; include() gives the
// include file of a run's tables as vortapix-preview writes it.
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
        err += "\nERROR: " + error + "\n";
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

  // What a run said: its error (the lines after ERROR:), the notes, and the
  // line and character the messages name.
  function readMessages(result) {
    const all = result.out + result.err;
    const at = all.indexOf("ERROR:");
    const error = result.status === 0 ? null : (at >= 0 ? all.slice(at + 6) : all).trim();
    const notes = [];
    for (const line of all.split("\n")) {
      if (line.startsWith("Note: ")) notes.push(line.slice(6));
    }
    const reports = (at >= 0 ? all.slice(0, at) : all)
      .split("\n")
      .filter((line) => !line.startsWith("Note: "))
      .join("\n");
    return { error, notes, reports };
  }

  // The instruction file <name>.txt and the bitmaps, as the tool's files.
  const inputFiles = (input) => [
    [input.name + ".txt", encoder.encode(input.text)],
    ...input.bitmaps,
  ];

  // One run of the tool on `input` ({name, text, seed, bitmaps}).
  async function run(input) {
    const result = await command(
      ["run", "--seed", String(input.seed), input.name + ".txt", input.name + ".msc"],
      inputFiles(input),
    );
    const messages = readMessages(result);
    const bytes = result.status === 0 ? result.read(input.name + ".msc") : null;
    const data = bytes ? result.read("/player.json") : null;
    const update = data ? JSON.parse(new TextDecoder().decode(data)) : null;
    return {
      bytes: update ? bytes : null,
      tables: update ? update.tables : null,
      used: update ? update.used : 0,
      sets: update ? update.sets : [],
      source: update ? update.source : undefined,
      current: update !== null,
      error: messages.error,
      notes: messages.notes,
      reports: messages.reports,
      status: result.status,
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

  return { run, include };
};
