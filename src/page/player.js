// The player page of vortapix-preview. The tables arrive as the table file's
// own bytes in base64, with the colour map and the background screen that
// the GIF writer uses, so that frame t here shows the pixels of GIF frame t:
// every point at its start plus t deltas in 1/128 pixel, rounded down to the
// pixel, and not drawn when that pixel is off the screen (the motion model
// that src/table_format/table_format.h describes).
"use strict";

(function () {
  const data = JSON.parse(document.getElementById("player-data").textContent);
  const W = data.width;
  const H = data.height;
  const SUB = data.subpixels;
  const LAST_FRAME = data.frames - 1;
  // The point sets' colours follow the GIF's map, as they do in the GIF's
  // own map, and one colour beyond them marks highlighted and chosen points.
  const FIRST_SET_INDEX = data.colours.length;
  const HIGHLIGHT_INDEX = FIRST_SET_INDEX + data.setColours.length;
  const HOVER_REACH = 2; // screen pixels around the cursor that still find a point

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const tip = $("tip");

  // ---- the tables -------------------------------------------------------

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The file holds four tables of data.entries little-endian 16-bit entries:
  // start column, column delta, start row, row delta.
  function readTables(bytes, used) {
    const view = new DataView(bytes.buffer);
    const tableBytes = data.entries * 2;
    const read = (table, signed) => {
      const values = new Int32Array(used);
      for (let k = 0; k < used; k++) {
        const offset = table * tableBytes + 2 * k;
        values[k] = signed ? view.getInt16(offset, true) : view.getUint16(offset, true);
      }
      return values;
    };
    return { posX: read(0, false), delX: read(1, true), posY: read(2, false), delY: read(3, true) };
  }

  let tables = readTables(decodeBase64(data.tables), data.used);

  // Rounding down keeps points that are left of or above the screen off it.
  const pixelOf = (subpixel) => Math.floor(subpixel / SUB);
  const positionAt = (k, frame) => ({
    x: pixelOf(tables.posX[k] + frame * tables.delX[k]),
    y: pixelOf(tables.posY[k] + frame * tables.delY[k]),
  });
  const onScreen = (p) => p.x >= 0 && p.x < W && p.y >= 0 && p.y < H;

  // ---- point sets -------------------------------------------------------

  // data.sets lists the instruction file's sets in the order of its lines:
  // {first, count, line, bitmap, x, y}, set s owning entries first to
  // first + count - 1 and drawn in set colour s, round the list of colours.
  let setOf = null; // the set of each entry, or -1
  let pointColour = null; // the colour index of each entry's point
  const setColourIndex = (s) => FIRST_SET_INDEX + (s % data.setColours.length);

  // data.pointColours, when the points are drawn in their bitmaps' colours,
  // gives each entry's index in the bitmaps' palette (colours 0 to 15).
  function assignSets() {
    setOf = new Int32Array(data.used).fill(-1);
    pointColour = new Uint8Array(data.used).fill(data.pointIndex);
    data.sets.forEach((set, s) => {
      const end = Math.min(set.first + set.count, data.used);
      for (let k = Math.max(set.first, 0); k < end; k++) {
        setOf[k] = s;
        pointColour[k] = setColourIndex(s);
      }
    });
    if (data.pointColours) {
      const own = decodeBase64(data.pointColours);
      for (let k = 0; k < data.used && k < own.length; k++) pointColour[k] = own[k];
    }
  }
  assignSets();

  const setWords = (s) => {
    const set = data.sets[s];
    return `set ${s}, line ${set.line}: ${set.bitmap} <${set.x};${set.y}>`;
  };

  const entryRange = (set) =>
    set.count === 1 ? String(set.first) : `${set.first} to ${set.first + set.count - 1}`;

  // The colours that set s's points are drawn in: the set's own, or with
  // data.pointColours each colour that its bitmap gives its points, once.
  function drawnColours(s) {
    if (!data.pointColours) return [setColourIndex(s)];
    const set = data.sets[s];
    const drawn = new Set();
    const end = Math.min(set.first + set.count, data.used);
    for (let k = Math.max(set.first, 0); k < end; k++) drawn.add(pointColour[k]);
    return [...drawn].sort((a, b) => a - b);
  }

  // One row per set: the colours its points are drawn in, its line, count,
  // entries, bitmap and expressions, all as text.
  function fillLegend() {
    $("legend").hidden = !data.sets.length;
    const rows = $("legend-rows");
    rows.replaceChildren();
    if (!data.sets.length) return;
    if (data.setsSource) $("legend-title").textContent = "Point sets of " + data.setsSource;
    data.sets.forEach((set, s) => {
      const row = document.createElement("tr");
      const swatch = document.createElement("td");
      for (const index of drawnColours(s)) {
        const chip = document.createElement("span");
        chip.className = "chip";
        chip.style.background = colours[index];
        swatch.appendChild(chip);
      }
      row.appendChild(swatch);
      for (const text of [s, set.line, set.count, entryRange(set), set.bitmap, set.x, set.y]) {
        const cell = document.createElement("td");
        cell.textContent = String(text);
        row.appendChild(cell);
      }
      rows.appendChild(row);
    });
  }

  // ---- state ------------------------------------------------------------

  const state = {
    frame: 0,
    playing: false,
    fps: data.delay > 0 ? 100 / data.delay : 50,
    loop: true,
    trails: false,
    trail: data.trail,
    scale: 1,
    highlightFrom: -1, // an empty range when from > to
    highlightTo: -2,
    chosen: -1, // the entry clicked last, or -1
    hovered: null, // {x, y} of the screen pixel under the cursor
    onScreen: 0,
  };

  // ---- colours ----------------------------------------------------------

  const colours = data.colours.concat(data.setColours);
  colours.push($("highlight-colour").value);
  const lookup = new Uint32Array(colours.length); // colour index to RGBA pixel

  const rgbOf = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const hexOf = (rgb) => "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("");

  function updateLookup() {
    const bytes = new Uint8Array(lookup.buffer); // the canvas' byte order, whatever the host's
    colours.forEach((hex, i) => {
      bytes.set(rgbOf(hex), 4 * i);
      bytes[4 * i + 3] = 255;
    });
  }

  // Trails are drawn halfway between the point and the background colour.
  function setPreviewColours(point, background) {
    colours[data.pointIndex] = point;
    colours[data.backgroundIndex] = background;
    const p = rgbOf(point);
    const b = rgbOf(background);
    colours[data.trailIndex] = hexOf(p.map((c, i) => Math.floor((c + b[i]) / 2)));
    updateLookup();
  }

  // ---- drawing ----------------------------------------------------------

  const background = data.screen
    ? decodeBase64(data.screen)
    : new Uint8Array(W * H).fill(data.backgroundIndex);
  const screen = new Uint8Array(W * H); // colour indices of the current frame
  const owner = new Int32Array(W * H); // the entry drawn last on each pixel, or -1
  let image = null;
  let imagePixels = null;

  // A line from `from` (on the screen) towards `to`, stopping where it leaves
  // the screen: a straight line never comes back.
  function drawLineFrom(from, to, colour) {
    const dx = Math.abs(to.x - from.x);
    const dy = -Math.abs(to.y - from.y);
    const sx = from.x < to.x ? 1 : -1;
    const sy = from.y < to.y ? 1 : -1;
    let err = dx + dy;
    let x = from.x;
    let y = from.y;
    while (x >= 0 && x < W && y >= 0 && y < H) {
      screen[y * W + x] = colour;
      if (x === to.x && y === to.y) break;
      const twice = 2 * err;
      if (twice >= dy) {
        err += dy;
        x += sx;
      }
      if (twice <= dx) {
        err += dx;
        y += sy;
      }
    }
  }

  const isHighlighted = (k) =>
    k === state.chosen || (k >= state.highlightFrom && k <= state.highlightTo);

  // Frame `frame` into the index screen: as the page shows it, or with
  // `asPicture` as the preview's pictures draw it (no trails, nothing
  // highlighted). Gives the points on the screen.
  function render(frame, asPicture) {
    screen.set(background);
    owner.fill(-1);
    if (state.trails && !asPicture) {
      for (let k = 0; k < data.used; k++) {
        const start = positionAt(k, frame);
        if (!onScreen(start)) continue;
        drawLineFrom(start, positionAt(k, frame + state.trail), data.trailIndex);
      }
    }
    let drawn = 0;
    for (let k = 0; k < data.used; k++) {
      const p = positionAt(k, frame);
      if (!onScreen(p)) continue;
      screen[p.y * W + p.x] = pointColour[k];
      owner[p.y * W + p.x] = k;
      drawn++;
    }
    // Highlighted points go on top, so that none hides behind another.
    for (let k = 0; k < data.used && !asPicture; k++) {
      if (!isHighlighted(k)) continue;
      const p = positionAt(k, frame);
      if (onScreen(p)) screen[p.y * W + p.x] = HIGHLIGHT_INDEX;
    }
    return drawn;
  }

  function drawFrame(frame) {
    const drawn = render(frame, false);
    paint();
    return drawn;
  }

  // The index screen enlarged state.scale times onto the canvas.
  function paint() {
    const s = state.scale;
    const rowLength = W * s;
    let out = 0;
    for (let y = 0; y < H; y++) {
      const rowStart = out;
      for (let x = 0; x < W; x++) {
        const rgba = lookup[screen[y * W + x]];
        for (let i = 0; i < s; i++) imagePixels[out++] = rgba;
      }
      for (let copy = 1; copy < s; copy++) {
        imagePixels.copyWithin(out, rowStart, rowStart + rowLength);
        out += rowLength;
      }
    }
    context.putImageData(image, 0, 0);
  }

  // The largest whole enlargement at which the screen and the controls fit
  // the window.
  function fitScale() {
    // The legend below the controls may scroll; the screen fits without it.
    // The player's part of the page is all of it, or the studio's right side.
    const main = document.querySelector("main");
    const others = main.scrollHeight - canvas.height - $("legend").offsetHeight;
    const wide = Math.floor((main.clientWidth - 24) / W);
    const high = Math.floor((window.innerHeight - others - 8) / H);
    const scale = Math.max(1, Math.min(wide, high));
    if (scale === state.scale && image) return;
    state.scale = scale;
    canvas.width = W * scale;
    canvas.height = H * scale;
    image = context.createImageData(canvas.width, canvas.height);
    imagePixels = new Uint32Array(image.data.buffer);
    show(state.frame);
  }

  // ---- what a point is --------------------------------------------------

  const px = (raw) => String(raw / SUB);

  function describe(k) {
    const now = positionAt(k, state.frame);
    const where = onScreen(now) ? "" : "  (off the screen)";
    return [
      setOf[k] >= 0 ? `entry ${k}, ${setWords(setOf[k])}` : `entry ${k}`,
      `start  column ${px(tables.posX[k])}, row ${px(tables.posY[k])}` +
        `   raw ${tables.posX[k]}, ${tables.posY[k]}`,
      `delta  ${px(tables.delX[k])}, ${px(tables.delY[k])} px/frame` +
        `   raw ${tables.delX[k]}, ${tables.delY[k]}`,
      `now    column ${now.x}, row ${now.y} at frame ${state.frame}${where}`,
    ].join("\n");
  }

  // The entry drawn on top nearest to screen pixel `at`, or -1.
  function entryNear(at) {
    let best = -1;
    let bestDistance = Infinity;
    for (let y = at.y - HOVER_REACH; y <= at.y + HOVER_REACH; y++) {
      for (let x = at.x - HOVER_REACH; x <= at.x + HOVER_REACH; x++) {
        if (x < 0 || x >= W || y < 0 || y >= H || owner[y * W + x] < 0) continue;
        const distance = (x - at.x) ** 2 + (y - at.y) ** 2;
        if (distance < bestDistance) {
          best = owner[y * W + x];
          bestDistance = distance;
        }
      }
    }
    return best;
  }

  function othersOnPixel(k) {
    const p = positionAt(k, state.frame);
    const others = [];
    for (let j = 0; j < data.used; j++) {
      const q = positionAt(j, state.frame);
      if (j !== k && q.x === p.x && q.y === p.y) others.push(j);
    }
    return others;
  }

  function updateTip() {
    const k = state.hovered ? entryNear(state.hovered) : -1;
    if (k < 0) {
      tip.hidden = true;
      return;
    }
    const others = othersOnPixel(k);
    let also = "";
    if (others.length) {
      also = "\nalso here: " + others.slice(0, 8).join(", ") + (others.length > 8 ? ", ..." : "");
    }
    tip.textContent = describe(k) + also;
    tip.hidden = false;
    const p = positionAt(k, state.frame);
    const left = (p.x + 2) * state.scale;
    const flip = left + tip.offsetWidth > canvas.width;
    tip.style.left = (flip ? Math.max(0, p.x * state.scale - tip.offsetWidth - 4) : left) + "px";
    const top = Math.min((p.y + 2) * state.scale, canvas.height - tip.offsetHeight);
    tip.style.top = Math.max(0, top) + "px";
  }

  function updateDetails() {
    $("details").textContent =
      state.chosen >= 0 ? describe(state.chosen) : "Click a point to keep its details here.";
  }

  // ---- showing a frame --------------------------------------------------

  function show(frame) {
    state.frame = Math.max(0, Math.min(LAST_FRAME, frame));
    state.onScreen = drawFrame(state.frame);
    $("slider").value = String(state.frame);
    $("frame-number").value = String(state.frame);
    $("time").value = (state.frame / state.fps).toFixed(2) + " s";
    $("on-screen").value = String(state.onScreen);
    updateTip();
    updateDetails();
  }

  // One frame forwards or back, round the ends when looping.
  function step(by) {
    pause();
    let frame = state.frame + by;
    if (state.loop) frame = (frame + data.frames) % data.frames;
    show(frame);
  }

  // ---- playing ----------------------------------------------------------

  let playStart = 0; // the time and frame that playing last started from
  let playFrom = 0;

  function rebase() {
    playStart = performance.now();
    playFrom = state.frame;
  }

  function play() {
    if (state.playing) return;
    if (state.frame === LAST_FRAME && !state.loop) show(0);
    state.playing = true;
    $("play").textContent = "Pause";
    rebase();
    requestAnimationFrame(tick);
  }

  function pause() {
    state.playing = false;
    $("play").textContent = "Play";
  }

  function tick(now) {
    if (!state.playing) return;
    let frame = playFrom + Math.floor(((now - playStart) * state.fps) / 1000);
    if (frame > LAST_FRAME) {
      if (state.loop) {
        frame %= data.frames;
      } else {
        frame = LAST_FRAME;
        pause();
      }
    }
    if (frame !== state.frame) show(frame);
    if (state.playing) requestAnimationFrame(tick);
  }

  // ---- controls ---------------------------------------------------------

  const wholeNumber = (input) => {
    const value = Number(input.value);
    return input.value !== "" && Number.isFinite(value) ? Math.trunc(value) : null;
  };

  function readHighlight() {
    const from = wholeNumber($("highlight-from"));
    const to = wholeNumber($("highlight-to"));
    if (from === null) {
      state.highlightFrom = -1;
      state.highlightTo = -2;
    } else {
      state.highlightFrom = from;
      state.highlightTo = to === null ? from : to;
    }
    show(state.frame);
  }

  // Keys typed into a text field, the studio's editor or a dialog are
  // theirs.
  function isTyping(target) {
    if (target instanceof Element && target.closest('[role="dialog"]')) return true;
    if (target instanceof HTMLInputElement) {
      return target.type !== "range" && target.type !== "checkbox";
    }
    return (
      target instanceof HTMLTextAreaElement ||
      target instanceof HTMLSelectElement ||
      (target instanceof HTMLElement && target.isContentEditable)
    );
  }

  const keys = {
    " ": () => (state.playing ? pause() : play()),
    ArrowRight: () => step(1),
    ArrowLeft: () => step(-1),
    Home: () => {
      pause();
      show(0);
    },
  };

  function connectControls() {
    $("title").textContent = data.source + " - " + data.used + " points";
    $("slider").max = String(LAST_FRAME);
    $("frame-count").value = String(data.frames);
    $("point-count").value = String(data.used);
    $("fps").value = String(Number(state.fps.toFixed(2)));
    $("trail").value = String(state.trail);
    $("point-colour").value = colours[data.pointIndex];
    $("background-colour").value = colours[data.backgroundIndex];

    $("play").addEventListener("click", () => (state.playing ? pause() : play()));
    $("back").addEventListener("click", () => step(-1));
    $("forward").addEventListener("click", () => step(1));
    $("restart").addEventListener("click", () => {
      show(0);
      rebase();
    });
    $("slider").addEventListener("input", () => {
      show(Number($("slider").value));
      rebase();
    });
    $("fps").addEventListener("change", () => {
      const fps = Number($("fps").value);
      if (Number.isFinite(fps) && fps > 0) state.fps = fps;
      $("fps").value = String(Number(state.fps.toFixed(2)));
      rebase();
      show(state.frame);
    });
    $("loop").addEventListener("change", () => (state.loop = $("loop").checked));
    $("trails").addEventListener("change", () => {
      state.trails = $("trails").checked;
      show(state.frame);
    });
    $("trail").addEventListener("change", () => {
      const trail = wholeNumber($("trail"));
      if (trail !== null && trail > 0) state.trail = trail;
      $("trail").value = String(state.trail);
      show(state.frame);
    });
    for (const id of ["highlight-from", "highlight-to"]) {
      $(id).addEventListener("input", readHighlight);
    }
    $("highlight-clear").addEventListener("click", () => {
      $("highlight-from").value = "";
      $("highlight-to").value = "";
      readHighlight();
    });
    $("highlight-colour").addEventListener("input", () => {
      colours[HIGHLIGHT_INDEX] = $("highlight-colour").value;
      updateLookup();
      show(state.frame);
    });
    const recolour = () => {
      setPreviewColours($("point-colour").value, $("background-colour").value);
      show(state.frame);
    };
    $("point-colour").addEventListener("input", recolour);
    $("background-colour").addEventListener("input", recolour);

    const pixelUnder = (event) => {
      const box = canvas.getBoundingClientRect();
      return {
        x: Math.floor((event.clientX - box.left) / state.scale),
        y: Math.floor((event.clientY - box.top) / state.scale),
      };
    };
    canvas.addEventListener("mousemove", (event) => {
      state.hovered = pixelUnder(event);
      updateTip();
    });
    canvas.addEventListener("mouseleave", () => {
      state.hovered = null;
      updateTip();
    });
    canvas.addEventListener("click", (event) => {
      state.chosen = entryNear(pixelUnder(event));
      show(state.frame);
    });

    // Keys work anywhere except in the text fields and the editor; the default
    // is stopped on both key events so that a focused button or the slider
    // does not act on the same key a second time.
    for (const type of ["keydown", "keyup"]) {
      document.addEventListener(type, (event) => {
        if (isTyping(event.target) || event.ctrlKey || event.altKey || event.metaKey) return;
        const action = keys[event.key];
        if (!action) return;
        event.preventDefault();
        if (type === "keydown") action();
      });
    }
    window.addEventListener("resize", fitScale);
  }

  updateLookup();
  fillLegend();
  connectControls();
  fitScale();

  // New tables and sets for the same page (the live preview's and the
  // studio's updates, and the studio's file name): the frame, play state,
  // highlight and colours stay as they are.
  function load(update) {
    if (update.source !== undefined) data.source = update.source;
    data.used = update.used;
    data.sets = update.sets;
    tables = readTables(decodeBase64(update.tables), update.used);
    assignSets();
    fillLegend();
    $("title").textContent = data.source + " - " + data.used + " points";
    $("point-count").value = String(data.used);
    if (state.chosen >= data.used) state.chosen = -1;
    show(state.frame);
  }

  // The frames as the preview's pictures draw them, for the studio's
  // exports: their count, speed (hundredths of a second a frame),
  // enlargement and colours ([r, g, b] by index), and frame t's indices.
  // The screen is drawn again as it was by show(frame).
  const pictures = () => ({
    frames: data.frames,
    delay: data.delay,
    scale: data.scale,
    width: W,
    height: H,
    palette: colours.map(rgbOf),
    frameAt(frame) {
      render(frame, true);
      return screen.slice();
    },
  });

  // For scripts that drive the page, such as its tests and the live preview.
  window.vortapixPlayer = {
    show,
    load,
    pictures,
    drawFrame: (frame) => drawFrame(frame),
    get frame() {
      return state.frame;
    },
    get playing() {
      return state.playing;
    },
    get scale() {
      return state.scale;
    },
  };
})();
