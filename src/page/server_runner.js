// The live preview's runner: the native tool behind the local server, whose
// update stream brings each run of the instruction file as it is on the
// disk. The studio's front end (studio.js) shows them; this runner gives it
// each run's result in the form the studio's own runner gives
// (wasm_runner.js, run_result.h), with what is the server's own beside it:
// the file's text, the seed the server ran with and where the tables were
// written. It also asks the server for a new seed.
"use strict";

window.vortapixServerRunner = function () {
  const $ = (id) => document.getElementById(id);

  // The tables of the page's own data, drawn before the first run.
  const first = JSON.parse($("player-data").textContent);

  // The server takes a request for a new seed, and opens the update
  // stream, only with the token it put in this page, which no page of
  // another origin can read.
  const token = document.querySelector('meta[name="vortapix-token"]').content;

  // An update: the run's result, and the server's own
  // {version, seed, instructions, text, saved, saveError}.
  function parts(update) {
    const { result, ...live } = update;
    return [result, live];
  }

  // onRun(result, live) for each run; onConnection(text, bad) when the
  // stream opens or breaks.
  function follow(onRun, onConnection) {
    const start = $("live-data").textContent; // empty before the first run has ended
    let instructions = start ? JSON.parse(start).instructions : "the instruction file";
    if (start) onRun(...parts(JSON.parse(start)));
    const events = new EventSource("/events?token=" + encodeURIComponent(token));
    events.addEventListener("update", (event) => {
      const update = JSON.parse(event.data);
      instructions = update.instructions;
      onRun(...parts(update));
    });
    events.addEventListener("open", () => onConnection("following " + instructions, false));
    events.addEventListener("error", () =>
      onConnection("the preview is not answering: trying again", true),
    );
  }

  function newSeed() {
    fetch("/new-seed", {
      method: "POST",
      headers: { "X-Vortapix-Token": token },
      cache: "no-store",
    });
  }

  return { first, follow, newSeed };
};
