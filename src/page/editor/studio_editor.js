// The studio's packages, bundled into the page at build time (esbuild): the
// zip of a sketch (sketch_zip.js), the GIF encoder (gif_export.js) and the
// editor. The editor: CodeMirror
// with the instruction file's colours, undo and redo, completion and hover
// text for the evaluator's functions and constants, and the run's error and
// notes marked where they are; studio.js makes one with
//   window.vortapixEditor(parent, {text, names, onChange})
// where `names` is the evaluator's own table, [{name, kind, args, meaning}],
// as the tool's module lists it.
import { autocompletion } from "@codemirror/autocomplete";
import {
  defaultKeymap,
  history,
  historyKeymap,
  insertNewline,
  insertTab,
} from "@codemirror/commands";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { lintGutter, setDiagnostics } from "@codemirror/lint";
import { EditorSelection, EditorState } from "@codemirror/state";
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  hoverTooltip,
  keymap,
  lineNumbers,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { instructionLanguage, instructionTags } from "./instruction_language.js";
// The sketch's zip file and share link, and the GIF export, in the same
// bundle.
import "./gif_export.js";
import "./sketch_zip.js";
// What the run costs the reference effects on their targets.
import "./target_budget.js";

const highlightStyle = HighlightStyle.define([
  { tag: tags.comment, color: "#7f8c8d", fontStyle: "italic" },
  { tag: instructionTags.unread, color: "#6a6a6a", fontStyle: "italic" },
  { tag: instructionTags.count, color: "#f0c674", fontWeight: "bold" },
  { tag: instructionTags.bitmap, color: "#8abeb7" },
  { tag: instructionTags.xExpression, backgroundColor: "rgba(90, 150, 255, 0.10)" },
  { tag: instructionTags.yExpression, backgroundColor: "rgba(255, 150, 90, 0.10)" },
  { tag: tags.number, color: "#de935f" },
  { tag: tags.variableName, color: "#e0e0e0" },
  { tag: tags.function(tags.variableName), color: "#81a2be" },
  { tag: tags.constant(tags.variableName), color: "#b294bb" },
  { tag: tags.operator, color: "#c5c8c6" },
  { tag: [tags.angleBracket, tags.punctuation], color: "#cc6666", fontWeight: "bold" },
  { tag: tags.invalid, color: "#ff6060", textDecoration: "underline wavy" },
]);

const theme = EditorView.theme(
  {
    "&": { height: "100%", color: "#e0e0e0", backgroundColor: "#101010" },
    ".cm-scroller": { fontFamily: "monospace", lineHeight: "1.45" },
    ".cm-content": { caretColor: "#ffffff" },
    ".cm-cursor": { borderLeftColor: "#ffffff" },
    ".cm-gutters": { backgroundColor: "#202020", color: "#909090", border: "none" },
    ".cm-activeLine": { backgroundColor: "rgba(255, 255, 255, 0.04)" },
    ".cm-activeLineGutter": { backgroundColor: "#2a2a2a" },
    "&.cm-focused .cm-selectionBackground, .cm-selectionBackground": {
      backgroundColor: "#3a4a6a",
    },
    ".cm-tooltip": { backgroundColor: "#181818", border: "1px solid #606060", color: "#e0e0e0" },
    ".cm-name-help": { padding: "3px 6px", fontFamily: "monospace", whiteSpace: "pre-wrap" },
    // The marks drawn without the lint package's images, which the page's
    // policy (no image source at all) would block.
    ".cm-lintRange-error, .cm-lintRange-warning": {
      backgroundImage: "none",
      textDecorationLine: "underline",
      textDecorationStyle: "wavy",
      textDecorationSkipInk: "none",
      textUnderlineOffset: "3px",
    },
    ".cm-lintRange-error": { textDecorationColor: "#ff4040" },
    ".cm-lintRange-warning": { textDecorationColor: "#e0b030" },
    ".cm-lint-marker-error, .cm-lint-marker-warning": { content: "normal" },
    ".cm-lint-marker-error": { backgroundColor: "#f05050", borderRadius: "50%" },
    ".cm-lint-marker-warning": {
      backgroundColor: "#e0b030",
      clipPath: "polygon(50% 0, 100% 100%, 0 100%)",
    },
  },
  { dark: true },
);

// A function's call as its meaning names the arguments: "atan2(y, x)".
function signature(entry) {
  if (entry.kind !== "function") return entry.name;
  const args = ["x", "y", "z", "u", "v"].slice(0, entry.args);
  return entry.name + "(" + args.join(", ") + ")";
}

// The name under or just before `pos`, with its place, or null.
function wordAt(state, pos) {
  const line = state.doc.lineAt(pos);
  const text = line.text;
  let from = pos - line.from;
  let to = from;
  while (from > 0 && /[A-Za-z0-9]/.test(text[from - 1])) from--;
  while (to < text.length && /[A-Za-z0-9]/.test(text[to])) to++;
  while (from < to && !/[A-Za-z]/.test(text[from])) from++;
  if (from === to) return null;
  return { from: line.from + from, to: line.from + to, text: text.slice(from, to) };
}

// Completion and hover are offered inside the expressions alone: after the
// line's first '<'.
function inExpression(state, pos) {
  const line = state.doc.lineAt(pos);
  const open = line.text.indexOf("<");
  return open >= 0 && pos - line.from > open;
}

function completions(names) {
  const options = names.map((entry) => ({
    label: entry.name,
    type: entry.kind === "function" ? "function" : "constant",
    detail: signature(entry),
    info: entry.meaning,
    apply: entry.kind === "function" ? entry.name + "(" : entry.name,
  }));
  return (context) => {
    const word = context.matchBefore(/[A-Za-z][A-Za-z0-9]*/);
    if (!inExpression(context.state, context.pos)) return null;
    if (!word && !context.explicit) return null;
    return { from: word ? word.from : context.pos, options, validFor: /^[A-Za-z0-9]*$/ };
  };
}

function nameHelp(names) {
  const byName = new Map(names.map((entry) => [entry.name, entry]));
  return hoverTooltip((view, pos) => {
    if (!inExpression(view.state, pos)) return null;
    const word = wordAt(view.state, pos);
    const entry = word && byName.get(word.text);
    if (!entry) return null;
    return {
      pos: word.from,
      end: word.to,
      above: true,
      create() {
        const dom = document.createElement("div");
        dom.className = "cm-name-help";
        dom.textContent = signature(entry) + ": " + entry.meaning;
        return { dom };
      },
    };
  });
}

// The plain decimal number (no exponent) under `pos`, or null.
function numberAt(state, pos) {
  const line = state.doc.lineAt(pos);
  const at = pos - line.from;
  for (const found of line.text.matchAll(/(\d+\.?\d*|\.\d+)(?![\d.eE])/g)) {
    const from = found.index;
    const to = from + found[0].length;
    if (at < from || at > to) continue;
    if (from > 0 && /[A-Za-z0-9.]/.test(line.text[from - 1])) return null; // part of a name
    return { from: line.from + from, to: line.from + to, text: found[0] };
  }
  return null;
}

// A number dragged with Alt held and the mouse: each 4 pixels to the right
// add one in its last decimal, to the left take one away (never below 0: a
// number has no sign). The file stays plain text; the drag is one step of
// the history.
const kPixelsPerStep = 4;
const numberDrag = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (!event.altKey || event.button !== 0) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    const number = pos === null ? null : numberAt(view.state, pos);
    if (!number) return false;
    event.preventDefault();
    const decimals = (number.text.split(".")[1] || "").length;
    const start = Number(number.text);
    const startX = event.clientX;
    let to = number.to;
    const move = (moved) => {
      const steps = Math.round((moved.clientX - startX) / kPixelsPerStep);
      const value = Math.max(0, start + steps * 10 ** -decimals);
      const text = value.toFixed(decimals) + (number.text.endsWith(".") ? "." : "");
      if (text === view.state.sliceDoc(number.from, to)) return;
      view.dispatch({
        changes: { from: number.from, to, insert: text },
        userEvent: "input.drag",
      });
      to = number.from + text.length;
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return true;
  },
});

window.vortapixEditor = function (parent, options) {
  const names = options.names || [];
  const onChange = options.onChange || (() => {});
  const extensions = [
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightActiveLine(),
    drawSelection(),
    history(),
    // A new line starts at its first column: a line that starts with a
    // blank is one the tool skips.
    keymap.of([
      { key: "Enter", run: insertNewline },
      { key: "Tab", run: insertTab },
      ...historyKeymap,
      ...defaultKeymap,
    ]),
    instructionLanguage(names),
    syntaxHighlighting(highlightStyle),
    autocompletion({ override: [completions(names)], selectOnOpen: false, icons: false }),
    nameHelp(names),
    numberDrag,
    lintGutter(),
    theme,
    EditorView.contentAttributes.of({ "aria-label": "The instruction file" }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onChange();
    }),
  ];
  const newState = (text) => EditorState.create({ doc: text, extensions });
  const view = new EditorView({ state: newState(options.text || ""), parent });

  // The place of a run's message in the document: line is 1-based, from and
  // to count UTF-16 units in that line (null: the whole line).
  function range(doc, message) {
    const line = doc.line(Math.min(Math.max(message.line, 1), doc.lines));
    if (message.from === null || message.from === undefined)
      return { from: line.from, to: line.to };
    const from = line.from + Math.min(message.from, line.length);
    const to = line.from + Math.min(Math.max(message.to, message.from), line.length);
    return { from, to };
  }

  return {
    get text() {
      return view.state.doc.toString();
    },
    // Another sketch or an example: a new document with a history of its own.
    setText(text) {
      view.setState(newState(text));
    },
    // An earlier text of the same sketch: an edit, which undo takes back.
    replaceText(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    },
    // The run's messages with a line, marked in the text: errors as errors,
    // notes as warnings.
    setMessages(messages) {
      const doc = view.state.doc;
      const diagnostics = messages
        .filter((message) => message.line)
        .map((message) => ({
          ...range(doc, message),
          severity: message.kind === "error" ? "error" : "warning",
          message: message.text,
        }));
      view.dispatch(setDiagnostics(view.state, diagnostics));
    },
    goTo(message) {
      if (!message.line) return;
      const { from, to } = range(view.state.doc, message);
      view.dispatch({ selection: EditorSelection.range(from, to), scrollIntoView: true });
      view.focus();
    },
    focus: () => view.focus(),
    view,
  };
};
