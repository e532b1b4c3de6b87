// The instruction file's grammar for the editor's colours, as a stream
// parser: one line a set, "count bitmap <X;Y>". A line that starts with '#',
// a space or a tab is skipped whole; a count of 0 or a first word that is not
// a number ends the list of sets, so later lines are not read; what follows
// '>' is ignored. Inside the expressions: numbers, names, the evaluator's
// functions and constants, operators and parentheses.
import { StreamLanguage } from "@codemirror/language";
import { Tag, tags } from "@lezer/highlight";

// Tags of the file's own parts, for the highlight style.
export const instructionTags = {
  count: Tag.define(),
  bitmap: Tag.define(),
  xExpression: Tag.define(),
  yExpression: Tag.define(),
  unread: Tag.define(),
};

const tokenTable = {
  count: instructionTags.count,
  bitmap: instructionTags.bitmap,
  xpart: instructionTags.xExpression,
  ypart: instructionTags.yExpression,
  unread: instructionTags.unread,
  func: tags.function(tags.variableName),
  constant: tags.constant(tags.variableName),
};

const kNumber = /^(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;
const kName = /^[A-Za-z][A-Za-z0-9]*/;

// `names`: the evaluator's functions and constants, [{name, kind}], kind
// "function" or "constant".
export function instructionLanguage(names) {
  const functions = new Set(names.filter((n) => n.kind === "function").map((n) => n.name));
  const constants = new Set(names.filter((n) => n.kind === "constant").map((n) => n.name));

  function expressionToken(stream, state) {
    const part = state.part === "x" ? "xpart" : "ypart";
    if (stream.eatSpace()) return part;
    if (state.part === "x" && stream.eat(";")) {
      state.part = "y";
      return "punctuation";
    }
    if (state.part === "y" && stream.eat(">")) {
      state.part = "rest";
      return "angleBracket";
    }
    if (stream.match(kNumber)) return "number " + part;
    const name = stream.match(kName);
    if (name) {
      const word = name[0];
      if (functions.has(word) && stream.match(/^[ \t]*\(/, false)) return "func " + part;
      if (constants.has(word)) return "constant " + part;
      return "variableName " + part;
    }
    const c = stream.next();
    if ("+-*/%^=".includes(c)) return "operator " + part;
    if (c === "(" || c === ")") return "paren " + part;
    if (c === ",") return "separator " + part;
    return "invalid " + part;
  }

  return StreamLanguage.define({
    name: "vortapix-instructions",
    startState: () => ({ part: "count", ended: false }),
    copyState: (state) => ({ ...state }),
    token(stream, state) {
      if (stream.sol()) {
        state.part = "count";
        const first = stream.peek();
        if (first === "#" || first === " " || first === "\t") {
          stream.skipToEnd();
          return "comment";
        }
        if (state.ended) {
          stream.skipToEnd();
          return "unread";
        }
      }
      switch (state.part) {
        case "count": {
          const count = stream.match(/^[+-]?\d+/);
          if (!count || Number(count[0]) === 0) {
            state.ended = true;
            stream.skipToEnd();
            return "unread";
          }
          state.part = "name";
          return "count";
        }
        case "name":
          if (stream.eatSpace()) return null;
          stream.match(/^\S+/);
          state.part = "open";
          return "bitmap";
        case "open":
          if (stream.eatSpace()) return null;
          if (stream.eat("<")) {
            state.part = "x";
            return "angleBracket";
          }
          stream.skipToEnd();
          return "invalid";
        case "x":
        case "y":
          return expressionToken(stream, state);
        default:
          stream.skipToEnd();
          return "comment";
      }
    },
    tokenTable,
    languageData: { commentTokens: { line: "#" } },
  });
}
