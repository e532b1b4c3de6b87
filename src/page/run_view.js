// What the studio and the live preview show of a run, whichever runner made
// it: the tool compiled into the page (the studio) or the native tool behind
// the local server (the live preview). Both hand each run over as its result
//   {tables, used, sets, messages, reports}
// (run_result.h): `tables` the base64 text of the run's tables, null when it
// made none; `messages` its notes and, last, the error of a run that failed,
// each {kind, line, from, to, text}; `reports` the tool's reports. A run that
// failed leaves the last good tables drawn, marked as not current.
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

  function draw(result, source) {
    if (!result.tables) return;
    const sets = JSON.stringify(result.sets);
    if (result.tables === drawnTables && sets === drawnSets) return;
    drawnTables = result.tables;
    drawnSets = sets;
    const data = { tables: result.tables, used: result.used, sets: result.sets };
    if (source !== undefined) data.source = source;
    player.load(data);
    drawnAt = performance.timeOrigin + performance.now();
  }

  // The error's text as the page shows it: `shownError` when the caller
  // adds to it (the line it names, pointed out), else its own.
  function showMessages(result, shownError) {
    const error = result.messages.find((message) => message.kind === "error");
    const notes = result.messages.filter((message) => message.kind === "note");
    parts.error.hidden = !error;
    parts.error.textContent = error
      ? (shownError || error.text) + "\n(the points shown are those of the last run that worked)"
      : "";
    parts.notes.replaceChildren();
    for (const note of notes) {
      const item = document.createElement("li");
      item.textContent = "Note: " + note.text;
      parts.notes.appendChild(item);
    }
    parts.notes.hidden = notes.length === 0;
    parts.reports.textContent = result.reports;
  }

  return {
    drawnFirst,
    // `options`: {source, error}: the table file's name for the player's
    // title, and the error's text as shown.
    show(result, options = {}) {
      draw(result, options.source);
      stage.classList.toggle("stale", !result.tables);
      showMessages(result, options.error);
    },
    get drawnAt() {
      return drawnAt;
    },
  };
};
