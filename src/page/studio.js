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

  // The work: the open sketch (sketches.js): the instruction file's text,
  // its name, the seed, the bitmaps by name, its last good run and the
  // texts of its earlier good runs.
  let work = {
    id: null,
    name: "effect",
    text: "",
    seed: 1,
    bitmaps: new Map(),
    good: null,
    runs: [],
  };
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

  // ---- sketches -------------------------------------------------------

  // The studio's sketches (sketches.js): the open one is `work`, stored at
  // the frame after each change, its bitmaps only when they changed. Where
  // the browser blocks the site's storage the studio still runs and says
  // that nothing is kept.
  let store = null;
  let bitmapsChanged = false;
  let storeProblem = null; // why the last change was not stored, or null
  const kKeptRuns = 30; // earlier good runs kept with a sketch
  const kRunPause = 20000; // ms: good runs closer together than this are one

  function showState(text, bad) {
    $("studio-state").textContent = text;
    $("studio-state").className = bad ? "studio-bad" : "";
  }

  // What became of the user's last action (a file refused, a link that
  // could not be opened), until the next one.
  function showNotice(text) {
    $("studio-notice").textContent = text;
    $("studio-notice").hidden = !text;
  }

  function showKept() {
    if (!store.kept) {
      showState("the browser blocks this page's storage: the work is not kept", true);
    } else if (storeProblem) {
      showState("not kept: " + storeProblem + "; the text in the editor is yours still", true);
    } else {
      showState("", false);
    }
  }

  let saving = Promise.resolve();
  let savesPending = 0;
  function save() {
    if (!store || !work.id) return;
    const changed = bitmapsChanged;
    bitmapsChanged = false;
    ++savesPending;
    saving = saving
      .then(() => store.save(work, changed))
      .then((problem) => {
        --savesPending;
        storeProblem = problem;
        if (problem && changed) bitmapsChanged = true; // tried again with the next change
        showKept();
      });
  }
  // Leaving the page while a change is being stored would lose it: the
  // browser asks first.
  window.addEventListener("beforeunload", (event) => {
    if (savesPending > 0) event.preventDefault();
  });

  // The name of the files to download, as the name field allows it.
  const cleanName = (name) => String(name).replace(/[^A-Za-z0-9_-]/g, "") || "effect";

  // A bitmap's name must be a plain file name in the tool's folder, and not
  // that of the instruction or the table file the run writes there.
  function bitmapNameProblem(name, sketchName = work.name) {
    if (name === "" || name === "." || name === ".." || /[/\\\0]/.test(name)) {
      return JSON.stringify(name) + " is not a plain file name";
    }
    if (name === sketchName + ".txt" || name === sketchName + ".msc") {
      return name + " is the name of the studio's own instruction or table file";
    }
    return null;
  }

  const newId = () => "s" + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);

  // A sketch from outside (storage, an example, a zip, a link): its name
  // cleaned, and the bitmaps whose names the tool cannot take left out and
  // named in `refused`.
  function sketchOf(from, refused = []) {
    const name = cleanName(from.name || "effect");
    const bitmaps = new Map();
    for (const [bitmap, bytes] of from.bitmaps || []) {
      const problem = bitmapNameProblem(String(bitmap), name);
      if (problem) refused.push(problem);
      else if (bytes instanceof Uint8Array) bitmaps.set(String(bitmap), bytes);
    }
    return {
      id: from.id || newId(),
      name,
      text: String(from.text || ""),
      seed: Number(from.seed) >>> 0,
      bitmaps,
      good: from.good || null,
      runs: Array.isArray(from.runs) ? from.runs : [],
    };
  }

  // The sketch's last good run as stored: its tables, so that a reload
  // shows them and offers their downloads, whatever the text is now.
  function keepGoodRun(result, text, seed) {
    work.good = {
      text,
      seed,
      tables: good.tables,
      used: result.used,
      sets: result.sets,
      bitmapNames: [...good.bitmaps.keys()],
    };
    const last = work.runs[work.runs.length - 1];
    const entry = { text, seed, at: Date.now() };
    if (last && last.text === text && last.seed === seed) return;
    if (last && entry.at - last.at < kRunPause) work.runs[work.runs.length - 1] = entry;
    else work.runs.push(entry);
    if (work.runs.length > kKeptRuns) work.runs.splice(0, work.runs.length - kKeptRuns);
    listRuns();
  }

  async function listSketches() {
    const select = $("studio-sketch");
    select.replaceChildren();
    const all = await store.list();
    if (!all.some((entry) => entry.id === work.id)) all.unshift({ id: work.id, name: work.name });
    for (const entry of all) {
      const option = document.createElement("option");
      option.value = entry.id;
      option.textContent = entry.name;
      select.appendChild(option);
    }
    select.value = work.id;
  }

  function listRuns() {
    const select = $("studio-runs");
    select.replaceChildren();
    const head = document.createElement("option");
    head.value = "";
    head.textContent = work.runs.length ? "(look back)" : "(none yet)";
    select.appendChild(head);
    work.runs.forEach((entry, i) => {
      const option = document.createElement("option");
      option.value = String(i);
      const lines = entry.text.split("\n").filter((line) => /^\S/.test(line)).length;
      option.textContent = new Date(entry.at).toLocaleTimeString() + ", " + lines + " lines";
      select.insertBefore(option, head.nextSibling);
    });
  }

  // Shows `sketch` in the page and runs it: its last good run drawn first,
  // marked as not current until its text runs again.
  let opening = 0; // sketches being opened
  async function openSketch(sketch) {
    ++opening;
    try {
      await showSketch(sketch);
    } finally {
      --opening;
    }
  }
  async function showSketch(sketch) {
    await saving;
    work = sketch;
    store.current = work.id;
    good = null;
    if (work.good && work.good.tables instanceof Uint8Array) {
      const bitmaps = new Map(
        (work.good.bitmapNames || [])
          .filter((n) => work.bitmaps.has(n))
          .map((n) => [n, work.bitmaps.get(n)]),
      );
      good = { ...work.good, bitmaps };
      view.show(
        {
          tables: encodeBase64(good.tables),
          used: good.used,
          sets: good.sets,
          messages: [],
          reports: "",
        },
        work.name + ".msc",
      );
      $("stage").classList.add("stale");
    }
    $("studio-name").value = work.name;
    $("studio-seed").value = String(work.seed);
    editor.setText(work.text);
    listBitmaps();
    listRuns();
    bitmapsChanged = true;
    await listSketches();
    runSoon();
  }

  async function newSketch(from, refused = []) {
    await openSketch(sketchOf({ ...from, id: newId() }, refused));
    showNotice(refused.length ? "not opened: " + refused.join("; ") : "");
  }

  // The work of the page before sketches: one instruction file and its
  // bitmaps in localStorage, taken over once as a sketch.
  function olderWork() {
    const key = "vortapix-studio";
    try {
      const stored = JSON.parse(localStorage.getItem(key) || "null");
      if (!stored || typeof stored !== "object") return null;
      const bitmaps = [];
      for (const name of Array.isArray(stored.bitmaps) ? stored.bitmaps.map(String) : []) {
        const text = localStorage.getItem(key + "-bitmap:" + name);
        if (text) bitmaps.push([name, decodeBase64(text)]);
      }
      return { name: stored.name, text: stored.text, seed: stored.seed, bitmaps };
    } catch (error) {
      return null; // blocked or damaged: nothing to take over
    }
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
      keepGoodRun(result, text, seed);
      save();
      // For the parts of the page that play the tables elsewhere (dos_link.js)
      // or tell what they cost there (editor/target_budget.js).
      const detail = { input: input(text, bitmaps), tables: good.tables, used: good.used, runner };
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
    if (fileList.length === 0) return;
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
      bitmapsChanged = true;
      listBitmaps();
      runSoon();
      showNotice(refused.length ? "not opened: " + refused.join("; ") : "");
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
        bitmapsChanged = true;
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

  // What the player shows, as the preview's pictures: the animated GIF,
  // the frame shown now as a PNG, and the HTML player. Gives [name, bytes],
  // or null when there is none.
  async function picture(kind) {
    if (!good) {
      showNotice("no run has worked yet: there is nothing to export");
      return null;
    }
    const player = window.vortapixPlayer;
    const movie = player.pictures();
    const frame = player.frame;
    try {
      if (kind === "gif") {
        // The preview's own frames, from the module, at the player's colours.
        const colour = (id) => $(id).value.replace(/^#/, "");
        const point = colour("point-colour");
        const settings = { ...movie, point, background: colour("background-colour") };
        const made = await runner.gifFrames(input(good.text, good.bitmaps), good.tables, settings);
        if (made.error) {
          showNotice("the GIF could not be made: " + made.error);
          return null;
        }
        return [work.name + ".gif", window.vortapixGif.fromFrames(made.bytes, movie.scale)];
      }
      if (kind === "png") return [work.name + "-" + frame + ".png", await framePng(movie, frame)];
      const page = await runner.player(input(good.text, good.bitmaps), good.tables);
      if (!page) showNotice("the player could not be made from the last good run");
      return page ? [work.name + ".html", page] : null;
    } finally {
      player.show(frame);
      showKept();
    }
  }

  async function exportPicture(kind) {
    const made = await picture(kind);
    if (made) offer(...made);
  }

  // One frame as a PNG, enlarged as the preview enlarges it.
  function framePng(movie, frame) {
    const indices = movie.frameAt(frame);
    const canvas = document.createElement("canvas");
    canvas.width = movie.width * movie.scale;
    canvas.height = movie.height * movie.scale;
    const context = canvas.getContext("2d");
    const image = context.createImageData(canvas.width, canvas.height);
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        const colour =
          movie.palette[
            indices[Math.floor(y / movie.scale) * movie.width + Math.floor(x / movie.scale)]
          ];
        image.data.set([...colour, 255], 4 * (y * canvas.width + x));
      }
    }
    context.putImageData(image, 0, 0);
    return new Promise((resolve) =>
      canvas.toBlob(
        (blob) => blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer))),
        "image/png",
      ),
    );
  }

  async function download(kind) {
    if (kind === "txt") return offer(work.name + ".txt", encoder.encode(work.text));
    if (kind === "bmp") {
      for (const [name, bytes] of work.bitmaps) offer(name, bytes);
      return;
    }
    if (!good) return showNotice("no run has worked yet: there is nothing to download");
    if (kind === "msc") return offer(work.name + ".msc", good.tables);
    const bytes = await includeFile(kind);
    if (bytes) offer(work.name + "." + kind, bytes);
    else showNotice("the ." + kind + " file could not be made from the last good run");
  }

  // ---- examples ---------------------------------------------------------

  const examples = server ? { files: {} } : JSON.parse($("studio-examples").textContent);
  for (const name of Object.keys(examples.files).filter((n) => n.endsWith(".txt"))) {
    const option = document.createElement("option");
    option.value = option.textContent = name;
    $("studio-example").appendChild(option);
  }
  // An example opens as a new sketch, with every bundled bitmap: the open
  // sketch stays as it is.
  function loadExample(name) {
    const bitmaps = Object.entries(examples.files)
      .filter(([file]) => file.endsWith(".bmp"))
      .map(([file, text]) => [file, decodeBase64(text)]);
    return newSketch({
      name: name.replace(/\.txt$/, ""),
      text: new TextDecoder().decode(decodeBase64(examples.files[name])),
      seed: work.seed,
      bitmaps,
    });
  }

  // ---- a sketch as a zip file and as a link -----------------------------

  const zip = window.vortapixSketchZip;
  const kLinkKey = "#sketch=";
  // A link longer than this is refused before it is decoded: browsers keep
  // addresses of 2 MB at most.
  const kMaxLinkCharacters = 2 << 20;

  function toBase64Url(bytes) {
    return encodeBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error("it holds characters of no base64url");
    return decodeBase64(text.replace(/-/g, "+").replace(/_/g, "/"));
  }

  // A sketch from a zip's bytes opens as a new sketch; what is wrong with
  // the bytes is said, and the open sketch stays.
  function openPacked(bytes, what) {
    const unpacked = zip.unpack(bytes);
    if (unpacked.error) {
      showNotice("the " + what + " was not opened: " + unpacked.error);
      return false;
    }
    const refused = [];
    newSketch(unpacked.sketch, refused);
    return true;
  }

  function openLink(hash) {
    if (hash.length > kMaxLinkCharacters) {
      showNotice("the link was not opened: it is longer than a sketch can be");
      return false;
    }
    let bytes;
    try {
      bytes = fromBase64Url(hash.slice(kLinkKey.length));
    } catch (error) {
      showNotice("the link was not opened: " + error.message);
      return false;
    }
    return openPacked(bytes, "link");
  }

  // The link, or null when the sketch is too large for one.
  function shareLink() {
    const here = location.href.replace(/#.*$/, "");
    const link = here + kLinkKey + toBase64Url(zip.pack(work));
    if (link.length <= kMaxLinkCharacters) return link;
    const size = (link.length / (1 << 20)).toFixed(1);
    showNotice("the sketch is too large for a link (" + size + " MB): export it as a zip file");
    return null;
  }

  function connect() {
    // The name is the sketch's, and that of its files.
    $("studio-name").addEventListener("change", () => {
      $("studio-name").value = work.name = cleanName($("studio-name").value);
      listSketches();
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
    // Files dropped anywhere on the page: pictures to make bitmaps of, and
    // bitmaps as they are.
    const pictures = window.vortapixPictures({
      runner,
      keep(name, bytes) {
        const problem = bitmapNameProblem(name);
        if (problem) return showNotice("not kept: " + problem);
        work.bitmaps.set(name, bytes);
        bitmapsChanged = true;
        listBitmaps();
        runSoon();
      },
      notice: showNotice,
    });
    const drop = $("studio-bitmaps");
    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
    document.addEventListener("dragleave", (event) => {
      if (!event.relatedTarget) drop.classList.remove("over");
    });
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      drop.classList.remove("over");
      const files = [...event.dataTransfer.files];
      const picture = files.find(pictures.isPicture);
      if (picture) pictures.open(picture);
      addBitmaps(files.filter((file) => !pictures.isPicture(file)));
    });
    for (const button of document.querySelectorAll("[data-download]")) {
      button.addEventListener("click", () => download(button.dataset.download));
    }
    for (const button of document.querySelectorAll("[data-export]")) {
      button.addEventListener("click", () => exportPicture(button.dataset.export));
    }
    $("studio-sketch").addEventListener("change", async () => {
      const id = $("studio-sketch").value;
      if (id === work.id) return;
      const sketch = await store.load(id);
      if (sketch) openSketch(sketchOf(sketch));
    });
    $("studio-sketch-new").addEventListener("click", () =>
      newSketch({ name: "effect", text: "", seed: work.seed }),
    );
    $("studio-sketch-copy").addEventListener("click", () =>
      newSketch({ ...work, name: work.name + "-copy", runs: [...work.runs] }),
    );
    $("studio-sketch-delete").addEventListener("click", async () => {
      if (!confirm("Delete the sketch " + work.name + "? It cannot be brought back.")) return;
      await saving;
      await store.remove(work.id);
      const rest = await store.list();
      const next = rest.length ? await store.load(rest[0].id) : null;
      if (next) openSketch(sketchOf(next));
      else newSketch({ name: "effect", text: "", seed: work.seed });
    });
    $("studio-runs").addEventListener("change", () => {
      const entry = work.runs[Number($("studio-runs").value)];
      $("studio-runs").value = "";
      if (!entry) return;
      editor.replaceText(entry.text);
      if (entry.seed !== work.seed) {
        $("studio-seed").value = String(entry.seed);
        $("studio-seed").dispatchEvent(new Event("change"));
      }
    });
    $("studio-export").addEventListener("click", () => offer(work.name + ".zip", zip.pack(work)));
    $("studio-import").addEventListener("change", async () => {
      const file = $("studio-import").files[0];
      $("studio-import").value = "";
      if (!file) return;
      if (file.size > 4 * zip.kMaxTotalBytes) {
        showNotice("the zip file was not opened: it is too large");
        return;
      }
      openPacked(new Uint8Array(await file.arrayBuffer()), "zip file");
    });
    $("studio-share").addEventListener("click", () => {
      const link = shareLink();
      if (!link) return;
      $("studio-link").hidden = false;
      $("studio-link").value = link;
      $("studio-link").select();
      if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
    });
  }

  // ---- the live preview -------------------------------------------------

  // The runs of the native tool on the file on the disk.
  function followServer() {
    document.querySelector("#studio h1").textContent = "vortapix live preview";
    for (const part of [
      $("studio-name").parentElement,
      $("studio-example").parentElement,
      $("studio-sketches"),
      $("studio-bitmaps"),
      $("studio-downloads"),
      $("studio-exports"),
      $("studio-share-row"),
      ...document.querySelectorAll("#studio-keys .studio-editor-keys"),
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

  let ready = false; // the first sketch is open
  async function start() {
    const names = await runner.names();
    const box = $("studio-editor");
    box.replaceChildren();
    editor = window.vortapixEditor(box, { text: "", names, onChange: edited });
    store = await window.vortapixSketchStore();
    connect();
    const hash = location.hash;
    const stored = store.current ? await store.load(store.current) : null;
    if (stored) {
      await openSketch(sketchOf(stored));
    } else {
      const older = olderWork();
      if (older) await newSketch(older);
      else await loadExample("explode.txt");
    }
    // A shared link opens as a new sketch once, and is then taken off the
    // address, so that a reload opens the sketch as it has become; so does
    // one put into the address of the open page.
    const followLink = (hash) => {
      if (!hash.startsWith(kLinkKey)) return;
      history.replaceState(null, "", location.href.replace(/#.*$/, ""));
      openLink(hash);
    };
    followLink(hash);
    window.addEventListener("hashchange", () => followLink(location.hash));
    showKept();
    ready = true;
  }
  start();

  // For scripts that drive the page, such as its tests and the benchmark.
  window.vortapixStudio = {
    get run() {
      return shownRun;
    },
    // A run is asked for or running, a sketch opening or a change being stored.
    get busy() {
      return frameAsked || running || again || opening > 0 || savesPending > 0 || !ready;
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
    shareLink: () => shareLink(),
    // An export's bytes in base64, as its button offers them.
    exported: (kind) => picture(kind).then((made) => (made ? encodeBase64(made[1]) : null)),
    packed: () => encodeBase64(zip.pack(work)),
    get sketch() {
      return { id: work.id, name: work.name, seed: work.seed, bitmaps: [...work.bitmaps.keys()] };
    },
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
