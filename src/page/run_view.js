// What the studio and the live preview show of a run, whichever runner made
// it: the tool compiled into the page (the studio) or the native tool behind
// the local server (the live preview). A runner hands each run over as
//   {tables, used, sets, source, current, error, notes, reports}
// with `tables` the base64 text of the run's tables (null when it made none),
// `current` false when the tables shown are no longer those of the input,
// `error` the message of a run that failed (or null), `notes` the notes'
// texts and `reports` the tool's reports. A run that failed leaves the last
// good tables drawn, marked as not current.
"use strict";

window.vortapixRunView = function (parts) {
  const player = window.vortapixPlayer;
  const stage = document.getElementById("stage");
  let drawnTables = null; // the base64 text of the tables drawn now
  let drawnSets = null; // their sets, as JSON text
  let drawnAt = 0; // when the last new tables were drawn, in ms since the epoch

  // The tables drawn before the first run: those of the page's own data.
  function drawnFirst(tables, sets) {
    drawnTables = tables;
    drawnSets = JSON.stringify(sets);
  }

  function draw(run) {
    if (!run.tables) return;
    const sets = JSON.stringify(run.sets);
    if (run.tables === drawnTables && sets === drawnSets) return;
    drawnTables = run.tables;
    drawnSets = sets;
    const data = { tables: run.tables, used: run.used, sets: run.sets };
    if (run.source !== undefined) data.source = run.source;
    player.load(data);
    drawnAt = performance.timeOrigin + performance.now();
  }

  function showMessages(run) {
    parts.error.hidden = !run.error;
    parts.error.textContent = run.error
      ? run.error + "\n(the points shown are those of the last run that worked)"
      : "";
    parts.notes.replaceChildren();
    for (const note of run.notes) {
      const item = document.createElement("li");
      item.textContent = "Note: " + note;
      parts.notes.appendChild(item);
    }
    parts.notes.hidden = run.notes.length === 0;
    parts.reports.textContent = run.reports;
  }

  return {
    drawnFirst,
    show(run) {
      draw(run);
      stage.classList.toggle("stale", !run.current);
      showMessages(run);
    },
    get drawnAt() {
      return drawnAt;
    },
  };
};
