// The live preview's part of the player page: follows the server's update
// stream, draws each run's tables at the frame and play state the page is in,
// and shows what the run said about the instruction file. A run that failed
// leaves the last good tables drawn, marked as not current.
"use strict";

(function () {
  const player = window.vortapixPlayer;
  const $ = (id) => document.getElementById(id);

  let drawnSets = null; // the sets of the tables drawn now, as JSON text
  let shownVersion = -1;
  let drawnTables = null; // the base64 text of the tables drawn now
  let lastError = null;
  let drawnAt = 0; // when the last update's tables were drawn, in ms since the epoch

  const lineText = (message) => (message.line ? `line ${message.line}: ` : "") + message.text;

  function showMessages(update) {
    const error = $("live-error");
    error.hidden = !update.error;
    error.textContent = update.error
      ? lineText(update.error) + "\n(the points shown are those of the last run that worked)"
      : "";
    const notes = $("live-notes");
    notes.replaceChildren();
    for (const note of update.notes) {
      const item = document.createElement("li");
      item.textContent = "Note: " + lineText(note);
      notes.appendChild(item);
    }
    notes.hidden = update.notes.length === 0;
    $("live-report-text").textContent = update.reports;
    $("live-saved").textContent = update.saveError
      ? update.saveError
      : update.saved
        ? "tables written to " + update.saved
        : "";
    $("live-saved").className = update.saveError ? "live-bad" : "";
  }

  function apply(update) {
    if (update.version <= shownVersion) return;
    shownVersion = update.version;
    lastError = update.error;
    const sets = JSON.stringify(update.sets);
    if (update.tables !== drawnTables || sets !== drawnSets) {
      drawnTables = update.tables;
      drawnSets = sets;
      player.load({ tables: update.tables, used: update.used, sets: update.sets });
      drawnAt = performance.timeOrigin + performance.now();
    }
    $("live-seed").value = String(update.seed);
    $("stage").classList.toggle("stale", !update.current);
    showMessages(update);
  }

  const pageData = JSON.parse($("player-data").textContent);
  drawnTables = pageData.tables;
  drawnSets = JSON.stringify(pageData.sets);
  const first = $("live-data").textContent; // empty before the first run has ended
  if (first) apply(JSON.parse(first));
  let instructions = first ? JSON.parse(first).instructions : "the instruction file";

  const events = new EventSource("/events");
  events.addEventListener("update", (event) => {
    const update = JSON.parse(event.data);
    instructions = update.instructions;
    apply(update);
  });
  events.addEventListener("open", () => {
    $("live-connection").textContent = "following " + instructions;
    $("live-connection").className = "";
  });
  events.addEventListener("error", () => {
    $("live-connection").textContent = "the preview is not answering: trying again";
    $("live-connection").className = "live-bad";
  });

  // The server takes a request for a new seed only with the token it put in
  // this page, which no page of another origin can read.
  const token = document.querySelector('meta[name="vortapix-token"]').content;
  $("live-new-seed").addEventListener("click", () => {
    fetch("/new-seed", {
      method: "POST",
      headers: { "X-Vortapix-Token": token },
      cache: "no-store",
    });
  });

  // For scripts that drive the page, such as its tests.
  window.vortapixLive = {
    get version() {
      return shownVersion;
    },
    get error() {
      return lastError;
    },
    get drawnAt() {
      return drawnAt;
    },
  };
})();
