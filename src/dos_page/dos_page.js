// The DOS effect page: examples/effects/dos/play.asm, built into PLAY.COM
// with room for the tables (table_slots.inc), run by DOSBox compiled to
// WebAssembly (the emulators package) at the cycles the user picks, with
// the studio's tables. The studio opens it in a frame beside its preview
// (dos_link.js); to play, the page asks it for the tables of its last run
// that worked and runs PLAY; to compare, it asks for the preview's frame F
// of those tables too, runs PLAY F, which writes frame F to FRAME.BIN, and
// holds that against the preview's.
//
// Everything comes from the page itself, which works from file://: the
// emulator's module runs on the page's own thread (a worker would have to
// be loaded from a URL), from the wasm inlined in the page.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const decodeBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const kEntries = 4000;
  const kTableBytes = 4 * 2 * kEntries;
  const kPaletteBytes = 16 * 3;
  const kWidth = 320;
  const kScreenBytes = kWidth * 200;
  const kFirstBitmapColour = 16; // the effect draws colour c in VGA colour 16 + c

  const program = $("dos-program");
  const effect = decodeBase64(program.textContent.trim());
  const tablesAt = Number(program.dataset.tablesAt);

  // The emulators package would fetch DOSBox's script and wasm and evaluate
  // the script; both are in this page instead, so its loader finds the
  // module ready, under the name it keeps it by.
  const wasm = WebAssembly.compile(decodeBase64($("dos-wasm").textContent.trim()));
  window.compiled = window.compiled || {};
  window.compiled.WDOSBOX = Promise.resolve({
    async instantiate(module) {
      const compiled = await wasm;
      module.instantiateWasm = (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      };
      await WDOSBOX(module);
    },
  });

  function say(text, bad = false) {
    $("dos-state").textContent = text;
    $("dos-state").className = bad ? "bad" : "";
  }

  // PLAY.COM with `made`'s tables in its room. The entries after those in
  // use start at column position 65535 with column delta 1: their first
  // step marks them gone, and they are never drawn.
  function programWith(made) {
    const bytes = effect.slice();
    const words = new DataView(bytes.buffer, tablesAt, kTableBytes);
    bytes.set(made.tables, tablesAt);
    for (let k = made.used; k < kEntries; ++k) {
      words.setUint16(2 * k, 0xffff, true);
      words.setUint16(2 * (kEntries + k), 1, true);
      words.setUint16(2 * (2 * kEntries + k), 0, true);
      words.setUint16(2 * (3 * kEntries + k), 0, true);
    }
    bytes.set(made.colours, tablesAt + kTableBytes);
    bytes.set(made.palette, tablesAt + kTableBytes + kEntries);
    return bytes;
  }

  // DOSBox's settings: the normal core, which counts a cycle an
  // instruction, at a fixed budget, and the commands to run; the last one
  // writes DONE.TXT, by which the page knows they have run.
  const settings = (cycles, command) =>
    [
      "[sdl]",
      "autolock=false",
      "[dosbox]",
      "machine=vgaonly",
      "memsize=4",
      "[cpu]",
      "core=normal",
      "cycles=fixed " + cycles,
      "[mixer]",
      "nosound=true",
      "[speaker]",
      "pcspeaker=false",
      "[autoexec]",
      "mount c .",
      "c:",
      command,
      "echo done> DONE.TXT",
      "",
    ].join("\n");

  // The emulated PC that runs now, and a count of those started, by which
  // a start that a later one overtook knows it is no longer wanted.
  let machine = null;
  let starts = 0;

  async function stop() {
    const running = machine;
    machine = null;
    ++starts;
    if (running) await running.exit().catch(() => {});
  }

  async function start(command, cycles, made) {
    await stop();
    const mine = starts;
    const files = [settings(cycles, command), { path: "PLAY.COM", contents: programWith(made) }];
    const started = await emulators.dosboxDirect(files);
    if (mine !== starts) {
      started.exit().catch(() => {});
      return null;
    }
    machine = started;
    started.events().onFrame((rgb) => rgb && showScreen(started, rgb));
    return started;
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const hasFile = (tree, name) =>
    (tree.nodes || []).some((node) => node.name.toUpperCase() === name);

  // Waits until the commands have run on `running`: the files of its drive
  // then, or null when it was stopped or another run started.
  async function ended(running) {
    for (;;) {
      await sleep(50);
      if (running !== machine) return null;
      const tree = await running.fsTree();
      if (hasFile(tree, "DONE.TXT")) return tree;
    }
  }

  // The emulated PC's screen as DOSBox hands it over (mode 13h doubled to
  // 640x400, text mode 720x400).
  function showScreen(from, rgb) {
    if (from !== machine) return;
    const canvas = $("dos-screen");
    const width = from.width();
    const height = from.height();
    if (canvas.width !== width || canvas.height !== height) {
      Object.assign(canvas, { width, height });
    }
    const image = new ImageData(width, height);
    const out = image.data;
    for (let i = 0, j = 0; j < out.length; i += 3, j += 4) {
      out[j] = rgb[i];
      out[j + 1] = rgb[i + 1];
      out[j + 2] = rgb[i + 2];
      out[j + 3] = 255;
    }
    canvas.getContext("2d").putImageData(image, 0, 0);
  }

  // FRAME.BIN on the screen: black where no point is, a point of colour c
  // (VGA colour 16 + c) in the bitmaps' colour c, anything else white.
  function showFrame(bytes, palette) {
    const canvas = $("dos-screen");
    Object.assign(canvas, { width: kWidth, height: bytes.length / kWidth });
    const image = new ImageData(canvas.width, canvas.height);
    const out = image.data;
    bytes.forEach((index, i) => {
      const c = index - kFirstBitmapColour;
      const known = index === 0 || (c >= 0 && c < 16);
      for (let part = 0; part < 3; ++part) {
        out[4 * i + part] = !known ? 255 : index === 0 ? 0 : palette[3 * c + part];
      }
      out[4 * i + 3] = 255;
    });
    canvas.getContext("2d").putImageData(image, 0, 0);
  }

  // The number in `input`, or null after saying why it is not one.
  function numberIn(input, name) {
    const value = Number(input.value);
    const [low, high] = [Number(input.min), Number(input.max)];
    if (input.value.trim() === "" || !Number.isInteger(value) || value < low || value > high) {
      say(`the ${name} must be a whole number from ${low} to ${high}`, true);
      return null;
    }
    return value;
  }

  // The studio's tables ({name, tables, used, colours, palette}), with the
  // preview's frame `frame` (preview) unless it is null; null after saying
  // why there are none.
  const asked = new Map(); // request number -> its promise's resolve
  let requests = 0;
  async function studioTables(frame) {
    const request = ++requests;
    const reply = await new Promise((resolve) => {
      asked.set(request, resolve);
      window.parent.postMessage({ kind: "dos-tables?", request, frame }, "*");
    });
    const problem = reply.error || fault(reply, frame);
    $("dos-tables").textContent = problem ? "" : `${reply.name}: ${reply.used} entries`;
    if (problem) say(problem, true);
    return problem ? null : reply;
  }

  // What is wrong with the studio's answer, or nothing.
  function fault(reply, frame) {
    const holds = (value, length) => value instanceof Uint8Array && value.length === length;
    const used = reply.used;
    const fits =
      Number.isInteger(used) &&
      used >= 0 &&
      used <= kEntries &&
      holds(reply.tables, kTableBytes) &&
      holds(reply.colours, used) &&
      holds(reply.palette, kPaletteBytes) &&
      (frame === null || holds(reply.preview, kScreenBytes));
    return fits ? "" : "the studio's answer is not tables as the effect reads them";
  }

  async function play() {
    const cycles = numberIn($("dos-cycles"), "cycles");
    if (cycles === null) return;
    say(`PLAY at ${cycles} cycles`);
    const made = await studioTables(null);
    if (!made) return;
    const running = await start("PLAY", cycles, made);
    if (!running) return;
    say(`PLAY at ${cycles} cycles: playing ${made.name}`);
    if (await ended(running)) say(`PLAY at ${cycles} cycles: every point of ${made.name} has gone`);
  }

  // The frames a second at the cycles, by PLAY B N: frames 0 to N - 1
  // (N from the frame field) without waiting for the screen, between two
  // readings of the BIOS tick count, 18.2 a second of the emulated PC's
  // time, which the fixed cycles make: the figure does not depend on the
  // machine that runs the page, and is as fine as a tick in N frames' time.
  const kTicksPerSecond = 1193182 / 65536;
  async function measure() {
    const frames = numberIn($("dos-frame"), "frame");
    const cycles = numberIn($("dos-cycles"), "cycles");
    if (frames === null || cycles === null) return;
    const command = `PLAY B ${frames}`;
    say(`${command} at ${cycles} cycles`);
    const made = await studioTables(null);
    if (!made) return;
    const running = await start(command, cycles, made);
    if (!running) return;
    const tree = await ended(running);
    if (!tree) return;
    const written = hasFile(tree, "TICKS.BIN") ? await running.fsReadFile("TICKS.BIN") : null;
    await stop();
    if (!written || written.length !== 8) {
      say(`${command} wrote no TICKS.BIN of 8 bytes`, true);
      return;
    }
    const ticks = new DataView(written.buffer, written.byteOffset, 8);
    const taken = ticks.getUint32(4, true) - ticks.getUint32(0, true);
    if (taken < 0) {
      say("the emulated PC's clock passed midnight meanwhile: measure again", true);
      return;
    }
    const rate = taken > 0 ? ((frames * kTicksPerSecond) / taken).toFixed(1) : "unmeasured";
    say(
      `${command} at ${cycles} cycles: ${frames} frames of ${made.used} entries ` +
        `in ${taken} tick${taken === 1 ? "" : "s"} of 55 ms, ${rate} frames a second`,
    );
  }

  // Frame F by PLAY F, and how it compares with the preview's frame F.
  async function compare() {
    const frame = numberIn($("dos-frame"), "frame");
    const cycles = numberIn($("dos-cycles"), "cycles");
    if (frame === null || cycles === null) return;
    say(`PLAY ${frame} at ${cycles} cycles`);
    const made = await studioTables(frame);
    if (!made) return;
    const running = await start("PLAY " + frame, cycles, made);
    if (!running) return;
    const tree = await ended(running);
    if (!tree) return;
    const written = hasFile(tree, "FRAME.BIN") ? await running.fsReadFile("FRAME.BIN") : null;
    await stop();
    if (!written || written.length !== kScreenBytes) {
      say(`PLAY ${frame} wrote no FRAME.BIN of ${kScreenBytes} bytes`, true);
      return;
    }
    showFrame(written, made.palette);
    say(comparison(frame, written, made.preview));
  }

  function comparison(frame, written, preview) {
    const at = written.findIndex((value, i) => value !== preview[i]);
    if (at < 0) {
      const drawn = written.reduce((count, value) => count + (value !== 0), 0);
      return `frame ${frame}: identical (${drawn} pixels drawn)`;
    }
    const column = at % kWidth;
    const row = Math.floor(at / kWidth);
    return (
      `frame ${frame}: the first differing pixel is column ${column}, row ${row}: ` +
      `colour ${written[at]} in FRAME.BIN, ${preview[at]} in the preview`
    );
  }

  window.addEventListener("message", (event) => {
    if (event.source !== window.parent || window.parent === window || !event.data) return;
    const message = event.data;
    if (message.kind === "dos-tables" && asked.has(message.request)) {
      asked.get(message.request)(message);
      asked.delete(message.request);
    } else if (message.kind === "dos-stop" && machine) {
      stop().then(() => say("stopped"));
    }
  });

  // A run that fails says so, and stops the emulated PC.
  const guarded = (action) => () =>
    action().catch((error) => {
      stop();
      say("the emulated PC failed: " + (error && error.message ? error.message : error), true);
    });
  $("dos-play").addEventListener("click", guarded(play));
  $("dos-compare").addEventListener("click", guarded(compare));
  $("dos-measure").addEventListener("click", guarded(measure));
  $("dos-stop").addEventListener("click", () => stop().then(() => say("stopped")));
  if (window.parent === window) {
    say("open this page with the studio's DOS effect button: it plays the studio's tables", true);
  }
})();
