// What the studio's run costs the reference effects on their targets: the
// busiest frame's points on the screen, at the cycles a frame and a point
// that the effects' benchmarks measure (examples/effects/target_costs.json,
// the figures' one home), as frames a second and as the points that fit a
// frame. Bundled into the page with the editor; it shows the cost of each
// run that worked (the "vortapix-studio-run" event) in a row of its own.
import costs from "../../../examples/effects/target_costs.json";

const kWidth = 320;
const kHeight = 200;
const kSubpixels = 128;
const kEntries = 4000;

// The frame of 0 to frames - 1 with the most of the first `used` entries
// on the screen, and their number: {frame, points}. The table file holds
// four tables of kEntries 16-bit little-endian entries: start column,
// column delta, start row, row delta; starts unsigned, deltas signed.
export function busiestFrame(bytes, used, frames) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const read = (table, signed) =>
    Int32Array.from({ length: used }, (_, k) => {
      const at = 2 * (table * kEntries + k);
      return signed ? view.getInt16(at, true) : view.getUint16(at, true);
    });
  const [posX, delX, posY, delY] = [read(0, false), read(1, true), read(2, false), read(3, true)];
  let busiest = { frame: 0, points: 0 };
  for (let frame = 0; frame < frames; frame++) {
    let points = 0;
    for (let k = 0; k < used; k++) {
      const x = Math.floor((posX[k] + frame * delX[k]) / kSubpixels);
      const y = Math.floor((posY[k] + frame * delY[k]) / kSubpixels);
      if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) points++;
    }
    if (points > busiest.points) busiest = { frame, points };
  }
  return busiest;
}

// What a frame of `points` points on the screen costs `target`: its
// cycles, the frames of the target's screen rate that it takes, the frames
// a second it plays at (never more than the screen's rate) and the most
// points that fit one frame.
export function frameCost(target, points) {
  // An effect that works another way for many points has figures of its
  // own for them (target.many, from target.many.from points on).
  const figures = target.many && points >= target.many.from ? target.many : target;
  const cycles = Math.round(figures.frameCycles + points * figures.pointCycles);
  const budget = target.cyclesPerSecond / target.frameRate;
  const frames = cycles / budget;
  return {
    cycles,
    frames,
    perSecond: frames <= 1 ? target.frameRate : target.frameRate / frames,
    fit: Math.max(0, Math.floor((budget - target.frameCycles) / target.pointCycles)),
  };
}

const grouped = (n) => Math.round(n).toLocaleString("en");

// One line for `target` of a frame of `points` points.
export function costLine(target, points) {
  const cost = frameCost(target, points);
  const rate =
    cost.frames <= 1
      ? "fits a frame, " + target.frameRate + " frames a second"
      : cost.frames.toFixed(2) +
        " frames of " +
        target.frameRate +
        " Hz, " +
        cost.perSecond.toFixed(1) +
        " frames a second";
  return (
    target.effect +
    " on " +
    target.cpu +
    ": " +
    grouped(cost.cycles) +
    " cycles, " +
    rate +
    "; about " +
    grouped(cost.fit) +
    " points fit a frame"
  );
}

function showBudget(detail) {
  let row = document.getElementById("studio-budget");
  if (!row) {
    row = document.createElement("div");
    row.id = "studio-budget";
    row.className = "run-budget";
    row.setAttribute("aria-live", "polite");
    const after = document.getElementById("studio-exports") || document.getElementById("studio");
    after.after(row);
  }
  const frames = window.vortapixPlayer ? window.vortapixPlayer.pictures().frames : 100;
  const busiest = busiestFrame(detail.tables, detail.used, frames);
  const head = document.createElement("div");
  head.textContent =
    "on the target: the busiest frame, " +
    busiest.frame +
    ", has " +
    busiest.points +
    " points on the screen";
  const lines = costs.targets.map((target) => {
    const line = document.createElement("div");
    line.className = "run-budget-target";
    line.textContent = costLine(target, busiest.points);
    line.title = "measured by " + target.bench + " (" + target.source + ")";
    return line;
  });
  row.replaceChildren(head, ...lines);
}

if (typeof document !== "undefined") {
  document.addEventListener("vortapix-studio-run", (event) => {
    if (event.detail.used !== undefined) showBudget(event.detail);
  });
}
