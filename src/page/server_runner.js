// The live preview's runner: the native tool behind the local server, whose
// update stream brings each run of the instruction file as it is on the
// disk. The studio's front end (studio.js) shows them; this runner gives it
// each run as the view shows it (run_view.js), with the file's text, the
// seed the server ran with and where the tables were written, and asks the
// server for a new seed.
"use strict";

window.vortapixServerRunner = function () {
  const $ = (id) => document.getElementById(id);
  const lineText = (message) => (message.line ? `line ${message.line}: ` : "") + message.text;

  // A run as the view shows it, and what is the server's own.
  const runOf = (update) => ({
    version: update.version,
    tables: update.tables,
    used: update.used,
    sets: update.sets,
    current: update.current,
    error: update.error ? lineText(update.error) : null,
    errorMessage: update.error,
    notes: update.notes.map(lineText),
    reports: update.reports,
    text: update.text,
    seed: update.seed,
    saved: update.saved,
    saveError: update.saveError,
  });

  // The tables of the page's own data, drawn before the first run.
  const first = JSON.parse($("player-data").textContent);

  // onRun(run) for each run; onConnection(text, bad) when the stream opens
  // or breaks.
  function follow(onRun, onConnection) {
    const start = $("live-data").textContent; // empty before the first run has ended
    let instructions = start ? JSON.parse(start).instructions : "the instruction file";
    if (start) onRun(runOf(JSON.parse(start)));
    const events = new EventSource("/events");
    events.addEventListener("update", (event) => {
      const update = JSON.parse(event.data);
      instructions = update.instructions;
      onRun(runOf(update));
    });
    events.addEventListener("open", () => onConnection("following " + instructions, false));
    events.addEventListener("error", () =>
      onConnection("the preview is not answering: trying again", true),
    );
  }

  // The server takes a request for a new seed only with the token it put in
  // this page, which no page of another origin can read.
  const token = document.querySelector('meta[name="vortapix-token"]').content;
  function newSeed() {
    fetch("/new-seed", {
      method: "POST",
      headers: { "X-Vortapix-Token": token },
      cache: "no-store",
    });
  }

  return { first, follow, newSeed };
};
