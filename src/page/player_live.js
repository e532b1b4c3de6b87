// The live preview's runner: the native tool behind the local server, whose
// update stream brings each run. Its runs are shown by the view the studio
// shares (run_view.js); what is the live preview's own is the connection,
// the seed the server ran with and where the tables were written.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const view = window.vortapixRunView({
    error: $("live-error"),
    notes: $("live-notes"),
    reports: $("live-report-text"),
  });

  let shownVersion = -1;
  let lastError = null;

  const lineText = (message) => (message.line ? `line ${message.line}: ` : "") + message.text;

  function apply(update) {
    if (update.version <= shownVersion) return;
    shownVersion = update.version;
    lastError = update.error;
    view.show({
      tables: update.tables,
      used: update.used,
      sets: update.sets,
      current: update.current,
      error: update.error ? lineText(update.error) : null,
      notes: update.notes.map(lineText),
      reports: update.reports,
    });
    $("live-seed").value = String(update.seed);
    $("live-saved").textContent = update.saveError
      ? update.saveError
      : update.saved
        ? "tables written to " + update.saved
        : "";
    $("live-saved").className = update.saveError ? "live-bad" : "";
  }

  const pageData = JSON.parse($("player-data").textContent);
  view.drawnFirst(pageData.tables, pageData.sets);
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
      return view.drawnAt;
    },
  };
})();
