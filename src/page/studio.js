// The studio: the instruction file in an editor, its errors and notes marked
// on their lines, and the player, with one of two runners. In the studio page
// the runner is the tool compiled into the page (wasm_runner.js), run afresh
// on each edit, on bitmaps the user opens; what the user types and opens
// stays in the browser's storage. In the live preview it is the native tool
// behind the local server (server_runner.js): the file is edited on the disk,
// so the editor shows it read-only, and the server draws the new seeds. Both
// show their runs through run_view.js: a run that fails shows the tool's
// message on its line and leaves the last good tables drawn, marked as not
// current.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const view = window.vortapixRunView({
    error: $("studio-error"),
    notes: $("studio-notes"),
    reports: $("studio-reports"),
  });
  const kStorageKey = "vortapix-studio";
  const kRunDelay = 250; // ms of quiet typing before a run

  const decodeBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  function encodeBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // The runner: the native tool behind the live preview's server when the
  // page has its script, else the tool compiled into the page.
  const server = window.vortapixServerRunner ? window.vortapixServerRunner() : null;
  const runner = server
    ? null
    : window.vortapixWasmRunner(decodeBase64($("studio-wasm").textContent.trim()));

  // The work: the instruction file's text, its name, the seed and the
  // bitmaps by name, as stored.
  const work = { name: "effect", text: "", seed: 1, bitmaps: new Map() };
  let good = null; // the last run that worked: {text, seed, tables, used}
  let runs = 0;
  let shownRun = 0;
  let lastResult = null;

  // The text, name and seed under one key, each bitmap under a key of its
  // own: a bitmap too large for the storage costs its own place alone, and
  // the typing is still kept.
  const bitmapKey = (name) => kStorageKey + "-bitmap:" + name;
  const storedBitmaps = new Map(); // name -> the bytes stored under its key

  function save() {
    const lost = [];
    try {
      localStorage.setItem(
        kStorageKey,
        JSON.stringify({
          name: work.name,
          text: work.text,
          seed: work.seed,
          bitmaps: [...work.bitmaps.keys()],
        }),
      );
    } catch (error) {
      lost.push("the instruction file");
    }
    for (const name of storedBitmaps.keys()) {
      if (!work.bitmaps.has(name)) {
        localStorage.removeItem(bitmapKey(name));
        storedBitmaps.delete(name);
      }
    }
    for (const [name, bytes] of work.bitmaps) {
      if (storedBitmaps.get(name) === bytes) continue;
      try {
        localStorage.setItem(bitmapKey(name), encodeBase64(bytes));
        storedBitmaps.set(name, bytes);
      } catch (error) {
        localStorage.removeItem(bitmapKey(name));
        storedBitmaps.delete(name);
        lost.push(name);
      }
    }
    $("studio-state").textContent = lost.length
      ? "not kept in the browser's storage (too large): " + lost.join(", ")
      : "";
    $("studio-state").className = lost.length ? "studio-bad" : "";
  }

  function restore() {
    let stored = null;
    try {
      stored = JSON.parse(localStorage.getItem(kStorageKey) || "null");
    } catch (error) {
      stored = null;
    }
    if (!stored) return false;
    work.name = String(stored.name || "effect");
    work.text = String(stored.text || "");
    work.seed = Number(stored.seed) >>> 0;
    for (const name of Array.isArray(stored.bitmaps) ? stored.bitmaps : []) {
      try {
        const bytes = decodeBase64(localStorage.getItem(bitmapKey(String(name))) || "");
        if (bytes.length === 0) continue; // not kept: too large for the storage
        work.bitmaps.set(String(name), bytes);
        storedBitmaps.set(String(name), bytes);
      } catch (error) {
        // a damaged entry is left out
      }
    }
    return true;
  }

  function drawLineNumbers(marks) {
    const gutter = $("studio-lines");
    gutter.replaceChildren();
    const count = work.text.split("\n").length;
    for (let n = 1; n <= count; ++n) {
      const number = document.createElement("div");
      number.textContent = String(n);
      const mark = marks.get(n);
      if (mark) {
        number.className = mark.kind;
        number.title = mark.text;
      }
      gutter.appendChild(number);
    }
    gutter.scrollTop = $("studio-text").scrollTop;
  }

  let marks = new Map();

  // The marks of a run's notes and error on their lines (run_result.h), and
  // the error with the place it names pointed out under its line.
  function markLines(result) {
    marks = new Map();
    let shown = null;
    for (const message of result.messages) {
      const bad = message.kind === "error";
      if (message.line) {
        marks.set(message.line, {
          kind: bad ? "bad" : "noted",
          text: bad ? message.text : "Note: " + message.text,
        });
      }
      if (!bad) continue;
      shown = message.text;
      if (message.line && message.from !== null) {
        const lineText = work.text.split("\n")[message.line - 1] || "";
        const width = Math.max(1, message.to - message.from);
        shown += "\n" + lineText + "\n" + " ".repeat(message.from) + "^".repeat(width);
      }
    }
    drawLineNumbers(marks);
    return shown;
  }

  // A run's result as the page's scripts read it: the tool's status, its
  // error and its notes.
  const outcome = (result) => ({
    status: result.tables ? 0 : 1,
    error: (result.messages.find((m) => m.kind === "error") || { text: null }).text,
    notes: result.messages.filter((m) => m.kind === "note").map((m) => m.text),
  });

  const encoder = new TextEncoder();
  const input = (text) => ({ name: work.name, text, seed: work.seed, bitmaps: work.bitmaps });

  let runTime = 0; // ms from the start of the last run to its tables drawn

  async function run() {
    const started = performance.now();
    const number = ++runs;
    const text = work.text;
    const seed = work.seed;
    const result = await runner.run(input(text));
    if (number !== runs) return; // a later edit has started a later run
    if (result.tables) {
      good = { text, seed, tables: decodeBase64(result.tables), used: result.used };
      // For the parts of the page that play the tables elsewhere (dos_link.js).
      const detail = {
        input: { ...input(text), bitmaps: new Map(work.bitmaps) },
        tables: good.tables,
        runner,
      };
      document.dispatchEvent(new CustomEvent("vortapix-studio-run", { detail }));
    }
    view.show(result, { source: work.name + ".msc", error: markLines(result) });
    lastResult = outcome(result);
    shownRun = number;
    runTime = performance.now() - started;
  }

  let timer = 0;
  function edited() {
    work.text = $("studio-text").value;
    save();
    drawLineNumbers(marks);
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = 0;
      run();
    }, kRunDelay);
  }

  function addBitmaps(fileList) {
    const reads = Array.from(fileList, (file) =>
      file.arrayBuffer().then((buffer) => [file.name, new Uint8Array(buffer)]),
    );
    Promise.all(reads).then((read) => {
      for (const [name, bytes] of read) work.bitmaps.set(name, bytes);
      listBitmaps();
      save();
      run();
    });
  }

  function listBitmaps() {
    const list = $("studio-bitmap-list");
    list.replaceChildren();
    for (const [name, bytes] of work.bitmaps) {
      const item = document.createElement("li");
      item.textContent = name + " (" + bytes.length + " bytes) ";
      const remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "remove";
      remove.addEventListener("click", () => {
        work.bitmaps.delete(name);
        listBitmaps();
        save();
        run();
      });
      item.appendChild(remove);
      list.appendChild(item);
    }
  }

  function offer(name, bytes) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // The include files of the last good run, as vortapix-preview --sets
  // <name>.txt <name>.msc <name>.<kind> writes them.
  async function includeFile(kind) {
    return good ? runner.include(input(good.text), good.tables, kind) : null;
  }

  async function download(kind) {
    if (kind === "txt") return offer(work.name + ".txt", encoder.encode(work.text));
    if (kind === "bmp") {
      for (const [name, bytes] of work.bitmaps) offer(name, bytes);
      return;
    }
    if (!good) return;
    if (kind === "msc") return offer(work.name + ".msc", good.tables);
    const bytes = await includeFile(kind);
    if (bytes) offer(work.name + "." + kind, bytes);
  }

  // The bundled examples, with their bitmaps.
  const examples = server ? { files: {} } : JSON.parse($("studio-examples").textContent);
  for (const name of Object.keys(examples.files).filter((n) => n.endsWith(".txt"))) {
    const option = document.createElement("option");
    option.value = option.textContent = name;
    $("studio-example").appendChild(option);
  }
  function loadExample(name) {
    work.name = name.replace(/\.txt$/, "");
    work.text = atob(examples.files[name]);
    for (const [file, text] of Object.entries(examples.files)) {
      if (file.endsWith(".bmp")) work.bitmaps.set(file, decodeBase64(text));
    }
    $("studio-name").value = work.name;
    $("studio-text").value = work.text;
    listBitmaps();
    save();
    run();
  }

  function connect() {
    $("studio-text").addEventListener("input", edited);
    $("studio-text").addEventListener("scroll", () => {
      $("studio-lines").scrollTop = $("studio-text").scrollTop;
    });
    $("studio-name").addEventListener("change", () => {
      const name = $("studio-name").value.replace(/[^A-Za-z0-9_-]/g, "") || "effect";
      $("studio-name").value = work.name = name;
      save();
      run();
    });
    $("studio-seed").addEventListener("change", () => {
      work.seed = Number($("studio-seed").value) >>> 0;
      $("studio-seed").value = String(work.seed);
      save();
      run();
    });
    $("studio-new-seed").addEventListener("click", () => {
      work.seed = crypto.getRandomValues(new Uint32Array(1))[0];
      $("studio-seed").value = String(work.seed);
      save();
      run();
    });
    $("studio-example").addEventListener("change", () => {
      if ($("studio-example").value) loadExample($("studio-example").value);
      $("studio-example").value = "";
    });
    $("studio-open").addEventListener("change", () => addBitmaps($("studio-open").files));
    const drop = $("studio-bitmaps");
    drop.addEventListener("dragover", (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      event.preventDefault();
      drop.classList.remove("over");
      addBitmaps(event.dataTransfer.files);
    });
    for (const button of document.querySelectorAll("[data-download]")) {
      button.addEventListener("click", () => download(button.dataset.download));
    }
  }

  // The live preview: the runs of the native tool on the file on the disk.
  function followServer() {
    document.querySelector("#studio h1").textContent = "vortapix live preview";
    for (const part of [
      $("studio-name").parentElement,
      $("studio-example").parentElement,
      $("studio-bitmaps"),
      $("studio-downloads"),
    ]) {
      part.style.display = "none"; // not hidden: a row's style would show it
    }
    $("studio-text").readOnly = true;
    $("studio-text").title = "the instruction file on the disk: edit it in your editor";
    $("studio-seed").readOnly = true;
    $("studio-text").addEventListener("scroll", () => {
      $("studio-lines").scrollTop = $("studio-text").scrollTop;
    });
    $("studio-new-seed").addEventListener("click", server.newSeed);
    view.drawnFirst(server.first.tables, server.first.sets);
    let shownVersion = -1;
    let lastError = null;
    server.follow(
      (result, live) => {
        if (live.version <= shownVersion) return;
        shownVersion = live.version;
        lastError = result.messages.find((message) => message.kind === "error") || null;
        if (live.text !== work.text) $("studio-text").value = work.text = live.text;
        view.show(result, { error: markLines(result) });
        $("studio-seed").value = String(live.seed);
        $("studio-state").textContent = live.saveError
          ? live.saveError
          : live.saved
            ? "tables written to " + live.saved
            : "";
        $("studio-state").className = live.saveError ? "studio-bad" : "";
      },
      (text, bad) => {
        $("studio-connection").textContent = text;
        $("studio-connection").className = bad ? "studio-bad" : "";
      },
    );
    // For scripts that drive the page, such as its tests.
    window.vortapixLive = {
      get version() {
        return shownVersion;
      },
      get error() {
        return lastError;
      },
      get drawnAt() {
        return view.drawnAt;
      },
    };
  }

  if (server) {
    followServer();
    return;
  }
  connect();
  if (restore()) {
    $("studio-name").value = work.name;
    $("studio-text").value = work.text;
    $("studio-seed").value = String(work.seed);
    listBitmaps();
    drawLineNumbers(marks);
    run();
  } else {
    loadExample("explode.txt");
  }

  // For scripts that drive the page, such as its tests and the benchmark.
  window.vortapixStudio = {
    get run() {
      return shownRun;
    },
    // A run is waiting for quiet typing, or running.
    get busy() {
      return timer !== 0 || runs !== shownRun;
    },
    get result() {
      return lastResult;
    },
    get runTime() {
      return runTime;
    },
    runDelay: kRunDelay,
    get tables() {
      return good ? encodeBase64(good.tables) : null;
    },
    includeFile: (kind) => includeFile(kind).then((bytes) => (bytes ? encodeBase64(bytes) : null)),
    setText(text) {
      $("studio-text").value = text;
      edited();
    },
    setSeed(seed) {
      $("studio-seed").value = String(seed);
      $("studio-seed").dispatchEvent(new Event("change"));
    },
    loadExample,
  };
})();
