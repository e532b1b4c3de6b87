// The studio's door to the DOS effect page (dos.html, built beside the
// studio's index.html): a button that opens it in a frame under the
// studio's controls, beside the preview, so that the emulator it holds is
// loaded only when asked for, and the answers to what it asks. The studio
// tells of each run that worked (the "vortapix-studio-run" event); when the
// page plays or compares, it asks for the last one's tables, their colour
// tables and, to compare, the preview's frame that it holds the effect's
// FRAME.BIN against, all made by the studio's module from the preview's own
// code. Pages opened from file:// have no origin in common, so the answers
// go to any origin and the questions are taken from the frame's window
// alone.
"use strict";

(function () {
  const kPaletteBytes = 16 * 3;
  let latest = null; // the last run that worked: {input, tables, runner}
  let frame = null;

  document.addEventListener("vortapix-studio-run", (event) => {
    latest = event.detail;
  });

  // The answer to `question` ({request, frame}: frame null to play).
  async function answer(question) {
    const reply = { kind: "dos-tables", request: question.request };
    const run = latest;
    if (!run) {
      reply.error = "no tables yet: the studio has had no run that worked";
      return reply;
    }
    reply.name = run.input.name;
    reply.tables = run.tables;
    const colours = await run.runner.dosColours(run.input, run.tables);
    if (colours.error) {
      reply.error = "the studio could not make the colour tables: " + colours.error;
      return reply;
    }
    reply.used = colours.bytes.length - kPaletteBytes;
    reply.colours = colours.bytes.slice(0, reply.used);
    reply.palette = colours.bytes.slice(reply.used);
    if (question.frame !== null) {
      const preview = await run.runner.dosFrame(run.input, run.tables, question.frame);
      reply.preview = preview.bytes;
      if (preview.error) reply.error = "the preview could not draw the frame: " + preview.error;
      showInPlayer(question.frame);
    }
    return reply;
  }

  // The player beside it at the frame compared, to look at side by side,
  // when it is paused and its animation holds that frame.
  function showInPlayer(frame) {
    const player = window.vortapixPlayer;
    if (!player || player.playing) return;
    const before = player.frame;
    player.show(frame);
    if (player.frame !== frame) player.show(before);
  }

  window.addEventListener("message", (event) => {
    if (!frame || event.source !== frame.contentWindow || !event.data) return;
    if (event.data.kind === "dos-tables?") {
      const asker = frame.contentWindow;
      answer(event.data).then((reply) => asker.postMessage(reply, "*"));
    }
  });

  const button = document.createElement("button");
  button.type = "button";
  button.id = "studio-dos";
  button.textContent = "DOS effect";
  button.title = "Play the tables with the DOS effect on an emulated PC, beside the preview";
  const row = document.createElement("div");
  row.className = "row";
  row.append(button);
  const downloads = document.getElementById("studio-downloads");
  if (downloads) downloads.after(row);
  else document.getElementById("studio").append(row);

  let section = null;
  button.addEventListener("click", () => {
    if (section) {
      section.hidden = !section.hidden;
      // A hidden effect's emulated PC would go on running unseen.
      if (section.hidden) frame.contentWindow.postMessage({ kind: "dos-stop" }, "*");
      return;
    }
    section = document.createElement("section");
    section.id = "studio-dos-effect";
    frame = document.createElement("iframe");
    frame.src = "dos.html";
    frame.title = "The DOS effect";
    frame.style.cssText = "width: 680px; height: 600px; border: 1px solid #606060";
    section.append(frame);
    row.after(section);
  });
})();
