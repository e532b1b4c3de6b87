// What the studio and the live preview show of a run, whichever runner made
// it: the tool compiled into the page (the studio) or the native tool behind
// the local server (the live preview). Both hand each run over as its result
//   {tables, used, sets, messages, reports}
// (run_result.h): `tables` the base64 text of the run's tables, null when it
// made none; `messages` its notes and, last, the error of a run that failed,
// each {kind, line, from, to, text} (its line from 1 or null, the characters
// from and to in that line or null); `reports` the tool's reports. A run that
// failed leaves the last good tables drawn, marked as not current. The
// messages are listed in a panel; a click on one calls parts.onJump(message).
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

  function place(message) {
    if (!message.line) return "";
    return message.from === null || message.from === undefined
      ? "line " + message.line
      : "line " + message.line + ":" + (message.from + 1);
  }

  // One entry a message: its kind and place, then its text, all as text.
  function showMessages(result) {
    const list = parts.messages;
    list.replaceChildren();
    for (const message of result.messages) {
      const item = document.createElement("li");
      item.className = message.kind === "error" ? "run-error" : "run-note";
      const jump = document.createElement("button");
      jump.type = "button";
      jump.className = "run-place";
      jump.textContent = (message.kind === "error" ? "error " : "note ") + place(message);
      jump.disabled = !message.line;
      jump.addEventListener("click", () => parts.onJump(message));
      const text = document.createElement("span");
      text.className = "run-text";
      text.textContent = message.text;
      item.append(jump, text);
      list.appendChild(item);
    }
    if (!result.tables) {
      const item = document.createElement("li");
      item.className = "run-stale";
      item.textContent = drawnTables
        ? "The points shown are those of the last run that worked."
        : "No run has worked yet.";
      list.appendChild(item);
    }
    list.hidden = list.childElementCount === 0;
    parts.reports.textContent = result.reports;
  }

  return {
    drawnFirst,
    // `source`: the table file's name for the player's title.
    show(result, source) {
      draw(result, source);
      stage.classList.toggle("stale", !result.tables);
      showMessages(result);
    },
    get drawnAt() {
      return drawnAt;
    },
  };
};
