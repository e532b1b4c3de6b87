// The studio: the instruction file in an editor, its errors and notes marked
// where they are, and the player, with one of two runners. In the studio page
// the runner is the tool compiled into the page (wasm_runner.js), run afresh
// on each edit, on bitmaps the user opens, and the editor is CodeMirror
// (editor/studio_editor.js, bundled into the page); what the user types and
// opens stays in the browser's storage. In the live preview it is the native
// tool behind the local server (server_runner.js): the file is edited on the
// disk, so the page shows it read-only, and the server draws the new seeds.
// Both show their runs through run_view.js: a run that fails shows the tool's
// message in the text and leaves the last good tables drawn, marked as not
// current.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const kStorageKey = "vortapix-studio";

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
  // The last run that worked, with the bitmaps it read, so that its include
  // files can still be made after a bitmap is removed.
  let good = null; // {text, seed, bitmaps, tables, used}
  let runs = 0;
  let shownRun = 0;
  let lastResult = null;

  // ---- the editor -------------------------------------------------------

  // The plain editor of the live preview's page, which has no bundled
  // editor: the file as it is on the disk, read-only, with its lines
  // numbered and marked.
  function plainEditor() {
    const text = $("studio-text");
    const gutter = $("studio-lines");
    let marks = new Map();
    function drawLineNumbers() {
      gutter.replaceChildren();
      const count = text.value.split("\n").length;
      for (let n = 1; n <= count; ++n) {
        const number = document.createElement("div");
        number.textContent = String(n);
        const mark = marks.get(n);
        if (mark) {
          number.className = mark.kind === "error" ? "bad" : "noted";
          number.title = mark.text;
        }
        gutter.appendChild(number);
      }
      gutter.scrollTop = text.scrollTop;
    }
    text.addEventListener("scroll", () => (gutter.scrollTop = text.scrollTop));
    return {
      get text() {
        return text.value;
      },
      setText(value) {
        text.value = value;
        drawLineNumbers();
      },
      setMessages(messages) {
        marks = new Map();
        for (const message of messages) {
          if (message.line && !marks.has(message.line)) marks.set(message.line, message);
        }
        drawLineNumbers();
      },
      goTo(message) {
        if (!message.line) return;
        const lines = text.value.split("\n");
        const start = lines.slice(0, message.line - 1).join("\n").length + (message.line > 1);
        text.focus();
        text.setSelectionRange(start, start + (lines[message.line - 1] || "").length);
      },
      focus: () => text.focus(),
    };
  }

  let editor = null;
  const view = window.vortapixRunView({
    messages: $("studio-messages"),
    reports: $("studio-reports"),
    onJump: (message) => editor.goTo(message),
  });

  // ---- storage ----------------------------------------------------------

  // The text, name and seed under one key, each bitmap under a key of its
  // own: a bitmap too large for the storage costs its own place alone, and
  // the typing is still kept. Where the browser blocks the site's storage
  // (localStorage throws), the studio still runs and says that nothing is
  // kept.
  const bitmapKey = (name) => kStorageKey + "-bitmap:" + name;
  const storedBitmaps = new Map(); // name -> the bytes stored under its key
  let storage = null;
  try {
    storage = window.localStorage;
    storage.getItem(kStorageKey);
  } catch (error) {
    storage = null;
  }

  function showState(text, bad) {
    $("studio-state").textContent = text;
    $("studio-state").className = bad ? "studio-bad" : "";
  }

  function save() {
    if (!storage) {
      showState(
        "the browser's storage is blocked: this work is not kept after the page closes",
        true,
      );
      return;
    }
    const lost = [];
    try {
      storage.setItem(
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
        storage.removeItem(bitmapKey(name));
        storedBitmaps.delete(name);
      }
    }
    for (const [name, bytes] of work.bitmaps) {
      if (storedBitmaps.get(name) === bytes) continue;
      try {
        storage.setItem(bitmapKey(name), encodeBase64(bytes));
        storedBitmaps.set(name, bytes);
      } catch (error) {
        storage.removeItem(bitmapKey(name));
        storedBitmaps.delete(name);
        lost.push(name);
      }
    }
    showState(
      lost.length ? "not kept in the browser's storage (too large): " + lost.join(", ") : "",
      lost.length > 0,
    );
  }

  // The name of the files to download, as the name field allows it.
  const cleanName = (name) => String(name).replace(/[^A-Za-z0-9_-]/g, "") || "effect";

  // A bitmap's name must be a plain file name in the tool's folder, and not
  // that of the instruction or the table file the run writes there.
  function bitmapNameProblem(name) {
    if (name === "" || name === "." || name === ".." || /[/\\\0]/.test(name)) {
      return name + " is not a plain file name";
    }
    if (name === work.name + ".txt" || name === work.name + ".msc") {
      return name + " is the name of the studio's own instruction or table file";
    }
    return null;
  }

  function restore() {
    if (!storage) return false;
    let stored = null;
    try {
      stored = JSON.parse(storage.getItem(kStorageKey) || "null");
    } catch (error) {
      stored = null;
    }
    if (!stored || typeof stored !== "object") return false;
    work.name = cleanName(stored.name || "effect");
    work.text = String(stored.text || "");
    work.seed = Number(stored.seed) >>> 0;
    for (const name of Array.isArray(stored.bitmaps) ? stored.bitmaps.map(String) : []) {
      if (bitmapNameProblem(name)) continue; // stored by hand or by an older page
      try {
        const bytes = decodeBase64(storage.getItem(bitmapKey(name)) || "");
        if (bytes.length === 0) continue; // not kept: too large for the storage
        work.bitmaps.set(name, bytes);
        storedBitmaps.set(name, bytes);
      } catch (error) {
        // a damaged entry is left out
      }
    }
    return true;
  }

  // ---- runs -------------------------------------------------------------

  // A run's result as the page's scripts read it: the tool's status, its
  // error and its notes.
  const outcome = (result) => ({
    status: result.tables ? 0 : 1,
    error: (result.messages.find((m) => m.kind === "error") || { text: null }).text,
    notes: result.messages.filter((m) => m.kind === "note").map((m) => m.text),
    messages: result.messages,
  });

  const encoder = new TextEncoder();
  // The run's input: the bitmaps whose names the tool can take.
  function input(text, bitmaps) {
    const usable = new Map([...bitmaps].filter(([name]) => !bitmapNameProblem(name)));
    return { name: work.name, text, seed: work.seed, bitmaps: usable };
  }

  let runTime = 0; // ms from the start of the last run to its tables drawn
  let changes = 0; // edits so far: a run's marks fit the text it ran on alone

  // A run of the text as it stands. The tool's run is bounded (3999 points,
  // expressions of 127 characters, the file's size limit), a few tens of ms
  // at most, so it runs on the page's own thread: the keys typed meanwhile
  // wait in the browser's queue, and the next run takes them all.
  async function run() {
    const started = performance.now();
    const number = ++runs;
    const text = work.text;
    const seed = work.seed;
    const bitmaps = new Map(work.bitmaps);
    const at = changes;
    const result = await runner.run(input(text, bitmaps));
    if (number !== runs) return;
    if (result.tables) {
      good = { text, seed, bitmaps, tables: decodeBase64(result.tables), used: result.used };
      // For the parts of the page that play the tables elsewhere (dos_link.js).
      const detail = { input: input(text, bitmaps), tables: good.tables, runner };
      document.dispatchEvent(new CustomEvent("vortapix-studio-run", { detail }));
    }
    view.show(result, work.name + ".msc");
    if (at === changes) editor.setMessages(result.messages);
    lastResult = outcome(result);
    shownRun = number;
    runTime = performance.now() - started;
  }

  // Every change asks for a run at the next frame; changes before it share
  // one run, and a change while a run is on gets one more run after it.
  let frameAsked = false;
  let running = false;
  let again = false;
  function runSoon() {
    if (running) {
      again = true;
      return;
    }
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(async () => {
      frameAsked = false;
      running = true;
      save();
      try {
        await run();
      } finally {
        running = false;
        if (again) {
          again = false;
          runSoon();
        }
      }
    });
  }

  function edited() {
    work.text = editor.text;
    ++changes;
    runSoon();
  }

  // ---- bitmaps ----------------------------------------------------------

  function addBitmaps(fileList) {
    const reads = Array.from(fileList, (file) =>
      file.arrayBuffer().then((buffer) => [file.name, new Uint8Array(buffer)]),
    );
    Promise.all(reads).then((read) => {
      const refused = [];
      for (const [name, bytes] of read) {
        const problem = bitmapNameProblem(name);
        if (problem) refused.push(problem);
        else work.bitmaps.set(name, bytes);
      }
      listBitmaps();
      runSoon();
      if (refused.length)
        requestAnimationFrame(() => showState("not opened: " + refused.join("; "), true));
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
        runSoon();
      });
      item.appendChild(remove);
      list.appendChild(item);
    }
  }

  // ---- downloads --------------------------------------------------------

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
    return good ? runner.include(input(good.text, good.bitmaps), good.tables, kind) : null;
  }

  async function download(kind) {
    if (kind === "txt") return offer(work.name + ".txt", encoder.encode(work.text));
    if (kind === "bmp") {
      for (const [name, bytes] of work.bitmaps) offer(name, bytes);
      return;
    }
    if (!good) return showState("no run has worked yet: there is nothing to download", true);
    if (kind === "msc") return offer(work.name + ".msc", good.tables);
    const bytes = await includeFile(kind);
    if (bytes) offer(work.name + "." + kind, bytes);
    else showState("the ." + kind + " file could not be made from the last good run", true);
  }

  // ---- examples ---------------------------------------------------------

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
    editor.setText(work.text);
    listBitmaps();
    runSoon();
  }

  function connect() {
    $("studio-name").addEventListener("change", () => {
      $("studio-name").value = work.name = cleanName($("studio-name").value);
      runSoon();
    });
    $("studio-seed").addEventListener("change", () => {
      work.seed = Number($("studio-seed").value) >>> 0;
      $("studio-seed").value = String(work.seed);
      runSoon();
    });
    $("studio-new-seed").addEventListener("click", () => {
      work.seed = crypto.getRandomValues(new Uint32Array(1))[0];
      $("studio-seed").value = String(work.seed);
      runSoon();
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

  // ---- the live preview -------------------------------------------------

  // The runs of the native tool on the file on the disk.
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
    editor = plainEditor();
    $("studio-text").readOnly = true;
    $("studio-text").title = "the instruction file on the disk: edit it in your editor";
    $("studio-seed").readOnly = true;
    $("studio-new-seed").addEventListener("click", server.newSeed);
    view.drawnFirst(server.first.tables, server.first.sets);
    let shownVersion = -1;
    let lastError = null;
    server.follow(
      (result, live) => {
        if (live.version <= shownVersion) return;
        shownVersion = live.version;
        lastError = result.messages.find((message) => message.kind === "error") || null;
        if (live.text !== editor.text) editor.setText(live.text);
        view.show(result);
        editor.setMessages(result.messages);
        $("studio-seed").value = String(live.seed);
        showState(
          live.saveError ? live.saveError : live.saved ? "tables written to " + live.saved : "",
          Boolean(live.saveError),
        );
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

  // ---- the studio -------------------------------------------------------

  async function start() {
    const names = await runner.names();
    const box = $("studio-editor");
    box.replaceChildren();
    editor = window.vortapixEditor(box, { text: "", names, onChange: edited });
    connect();
    if (restore()) {
      $("studio-name").value = work.name;
      $("studio-seed").value = String(work.seed);
      editor.setText(work.text);
      listBitmaps();
      runSoon();
    } else {
      loadExample("explode.txt");
    }
  }
  start();

  // For scripts that drive the page, such as its tests and the benchmark.
  window.vortapixStudio = {
    get run() {
      return shownRun;
    },
    // A run is asked for, or running.
    get busy() {
      return frameAsked || running || again || editor === null;
    },
    get result() {
      return lastResult;
    },
    get runTime() {
      return runTime;
    },
    // When the last new tables were drawn, in ms since the epoch.
    get drawnAt() {
      return view.drawnAt;
    },
    get tables() {
      return good ? encodeBase64(good.tables) : null;
    },
    get text() {
      return editor ? editor.text : null;
    },
    includeFile: (kind) => includeFile(kind).then((bytes) => (bytes ? encodeBase64(bytes) : null)),
    setText(text) {
      editor.setText(text);
      edited();
    },
    setSeed(seed) {
      $("studio-seed").value = String(seed);
      $("studio-seed").dispatchEvent(new Event("change"));
    },
    loadExample,
  };
})();
