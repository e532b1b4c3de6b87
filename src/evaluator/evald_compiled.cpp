// Compiled forms of expression texts. When EvaluateD meets a text again, the
// grammar (evald_grammar.h) reads it once more over a back end that records
// a short list of steps for a stack of values instead of computing; later
// calls with the same text run the steps. The steps do what computing at
// once does, observably:
// - They compute in the same order: operands left to right, a call after its
//   arguments, an assignment after its right side, rnd's draws included.
// - stack[0] is the caller's result and every operand starts in a fresh slot,
//   so a failure leaves there what the direct evaluator's result holds at that
//   moment. A call that begins the text therefore takes stack[0] for its
//   result (kReserve) and reads its argument from the slot above; any other
//   call replaces its argument by its result. A number that is a binary
//   operator's whole right operand travels in the operator's step instead,
//   and so does a name after +, -, * and ^ (their steps have no check of
//   their own, so they fail where the name's load would); a negated number
//   is pushed negative.
// - Names are looked up at run time in Vars and then Consts; the entries
//   found are remembered only while vars_layout stays the same, which a run
//   checks when it starts and after each step that may change it. Creation order, a
//   variable hiding a constant, deletion and "ans" behave as they do directly.
// - The checks that depend on values (a zero divisor, an unknown name, a full
//   variable table, a function's own error) are steps that fail with the
//   position recorded when compiling. An error found from the text alone is a
//   kFail step at the point where the direct evaluator finds it.
// - The parse state ends as the direct evaluator leaves it: after a success
//   through the bytes the tokenizer last wrote into `token`, after a failure by
//   reading the text's tokens again up to where the evaluation stopped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "auxcaps.h"
#include "evald.h"
#include "evald_grammar.h"
#include "evald_internal.h"
#include "maths.h"

namespace evald {

namespace {

constexpr std::size_t kCachedTexts = 8;     // the tool needs two at a time, one per axis
constexpr std::size_t kSeenTexts = 8;       // texts remembered as seen once
constexpr std::size_t kMaxTextChars = 255;  // longer texts are always evaluated directly
// Every step but the last consumes at least one character of the text of its own.
constexpr std::size_t kMaxSteps = kMaxTextChars + 1;

enum class Op : std::uint8_t {
  kNumber,
  kLoad,  // a variable or constant, or fails with kUnknownVariable
  kNegate,
  kAdd,
  kAddNumber,  // adds the step's number
  kAddName,    // adds a variable or constant, or fails with kUnknownVariable
  kSubtract,
  kSubtractName,
  kMultiply,
  kMultiplyNumber,
  kMultiplyName,
  kDivide,     // fails with kDivideByZero
  kRemainder,  // fails with kDivideByZero
  kPower,
  kPowerName,
  kReserve,       // the result slot of a call that begins the text
  kCall,          // fails with the code the function stores into ERRNUM
  kCallReserved,  // kCall into the slot below its argument, which kReserve took
  kStore,         // fails with kMaxVariablesExceeded
  kDelete,
  kFail,  // an error found from the text alone
  kSucceed,
};

struct Step {
  Op op = Op::kFail;
  std::uint8_t code = kNoError;        // kFail: its error
  bool number_operand = false;         // a binary step: its right operand is `number`
  bool clears_result = false;          // kFail: text left over sets the result to 0
  bool entry_check = false;            // kFail: found by the entry itself, which leaves ERRNUM 0
  std::int32_t position = 0;           // the error position when the step fails
  std::int32_t tokens = 0;             // GetToken calls the direct evaluator has made by then
  double number = 0;                   // kNumber, and a binary step's number operand
  const FUNCTION* function = nullptr;  // kCall, and kFail of a wrong argument count
  std::size_t name = 0;                // kLoad, kStore, kDelete: index into the form's names
};

struct Name {
  std::array<char, kNameChars + 1> text{};
  const VARIABLE* entry = nullptr;  // what the text found while vars_layout was the form's `layout`
};

}  // namespace

struct CompiledForm {
  std::array<char, kMaxTextChars + 1> text{};
  std::size_t length = 0;
  std::uint64_t last_use = 0;
  std::array<Step, kMaxSteps> steps{};
  std::size_t step_count = 0;
  std::array<Name, kMaxSteps> names{};
  std::size_t name_count = 0;
  std::uint64_t layout = ~std::uint64_t{0};  // vars_layout when the names' entries were found
  // The tokenizer's last writes into `token` over the whole text; after a
  // success the direct evaluator leaves these bytes and the rest untouched.
  std::array<unsigned char, kTokenChars + 1> token_bytes{};
  std::size_t token_bytes_written = 0;
  std::size_t max_depth = 0;  // the most values on the stack at once
};

namespace {

std::array<CompiledForm, kCachedTexts> forms;
// The length of each form's text, kUnused for an unused form; kept apart
// from the forms so that a lookup reads one cache line.
constexpr std::uint64_t kUnused = ~std::uint64_t{0};
std::array<std::uint64_t, kCachedTexts> form_lengths = [] {
  std::array<std::uint64_t, kCachedTexts> lengths{};
  lengths.fill(kUnused);
  return lengths;
}();
// Bit n % 64 is set when a form's text has n characters, so that most texts
// not cached are known as such at once.
std::uint64_t cached_length_bits = 0;
std::uint64_t use_clock = 0;
// The fingerprints of texts seen once lately, the oldest at next_seen.
std::array<std::uint64_t, kSeenTexts> seen{};
std::size_t next_seen = 0;

// ---------------------------------------------------------------------------
// Compiling: the grammar run over a back end that records a step for each
// thing the text asks for. A check that depends on values is a step that
// fails with the position of the moment the grammar asked for it; an error
// found from the text alone is a kFail step, after which the grammar stops.

class Recorder {
 public:
  struct Value {};  // the values live on the steps' stack when the steps run

  explicit Recorder(CompiledForm& form) : form_(form) {
    form_.step_count = form_.name_count = 0;
    form_.layout = ~std::uint64_t{0};
  }

  // False when the text does not fit a form.
  bool Compile(const char* e) {
    Value result;
    Grammar<Recorder>(*this).Evaluate(e, &result);
    std::memcpy(form_.token_bytes.data(), token.data(), token_bytes_written_);
    form_.token_bytes_written = token_bytes_written_;
    form_.max_depth = MaxDepth();
    return !unfit_;
  }

  void Next() {
    GetToken();
    ++tokens_;
    token_bytes_written_ = std::max(token_bytes_written_, TokenLength() + 1);
  }
  bool Empty() const { return form_.step_count == 0; }

  int Number(Value*, double value) {
    Emit({.op = Op::kNumber, .number = value});
    return kNoError;
  }
  int Load(Value*) {
    Step load = Checked(Op::kLoad);
    load.name = AddName(reinterpret_cast<const char*>(token.data()));
    Emit(load);
    return kNoError;
  }
  int Negate(Value*) {
    if (LastStepIs(Op::kNumber)) {  // a negative number, pushed as such
      form_.steps[form_.step_count - 1].number = -form_.steps[form_.step_count - 1].number;
    } else {
      Emit({.op = Op::kNegate});
    }
    return kNoError;
  }
  void Sum(char op, Value*, const Value*) {
    EmitBinary({.op = op == '+' ? Op::kAdd : Op::kSubtract});
  }
  int Product(char op, Value*, const Value*) {
    EmitBinary(Checked(op == '*' ? Op::kMultiply : op == '/' ? Op::kDivide : Op::kRemainder));
    return kNoError;
  }
  void Power(Value*, const Value*) { EmitBinary({.op = Op::kPower}); }
  void Reserve() { Emit({.op = Op::kReserve}); }
  int Call(const FUNCTION& f, const std::array<Value, kMaxArgs>&, Value*, bool reserved) {
    if (f.args != 1) unfit_ = true;  // the steps call functions of one argument only
    Step call = Checked(reserved ? Op::kCallReserved : Op::kCall);
    call.function = &f;
    Emit(call);
    return kNoError;
  }
  int Store(const char* name, Value*) {
    Step store = Checked(Op::kStore);
    store.name = AddName(name);
    Emit(store);
    return kNoError;
  }
  int Delete(const char* name) {
    Emit({.op = Op::kDelete, .name = AddName(name)});
    return kNoError;
  }
  int Fail(int code, const FUNCTION* function) {
    Step step = Checked(Op::kFail);
    step.code = static_cast<std::uint8_t>(code);
    step.function = function;
    Emit(step);
    return code;
  }
  int Stopped(int code) { return code; }  // its kFail step is recorded already
  int EntryFail(int code, int position, bool clears_result) {
    Emit({.op = Op::kFail,
          .code = static_cast<std::uint8_t>(code),
          .clears_result = clears_result,
          .entry_check = true,
          .position = position,
          .tokens = tokens_});
    return code;
  }
  int Succeed(Value*) {
    Emit({.op = Op::kSucceed});
    return kNoError;
  }

 private:
  void Emit(const Step& step) {
    if (form_.step_count == form_.steps.size()) {
      unfit_ = true;
      return;
    }
    form_.steps[form_.step_count++] = step;
  }

  // A step that may fail here, at the current position.
  Step Checked(Op op) const { return {.op = op, .position = Position(), .tokens = tokens_}; }

  std::size_t AddName(const char* text) {
    if (form_.name_count == form_.names.size()) {
      unfit_ = true;
      return 0;
    }
    Name& name = form_.names[form_.name_count];
    name = Name{};
    std::memcpy(name.text.data(), text, std::min(std::strlen(text), std::size_t{kNameChars}));
    return form_.name_count++;
  }

  // A binary step takes a number or a name that is its whole right operand
  // along, in place of the step that pushes it: every other operand ends in
  // a step of another kind.
  void EmitBinary(Step step) {
    if (LastStepIs(Op::kNumber)) {
      step.number = form_.steps[--form_.step_count].number;
      step.number_operand = true;
      // Sums and products of a number are steps of their own: in a step
      // shared with stack operands the compiler may swap the operands, and
      // of two NaNs the first one's bits win.
      if (step.op == Op::kAdd) step.op = Op::kAddNumber;
      if (step.op == Op::kMultiply) step.op = Op::kMultiplyNumber;
    } else if (LastStepIs(Op::kLoad) && step.op != Op::kDivide && step.op != Op::kRemainder) {
      // The load's step becomes the operator's and fails where it did.
      Step& load = form_.steps[form_.step_count - 1];
      load.op = step.op == Op::kAdd        ? Op::kAddName
                : step.op == Op::kSubtract ? Op::kSubtractName
                : step.op == Op::kMultiply ? Op::kMultiplyName
                                           : Op::kPowerName;
      return;
    }
    Emit(step);
  }

  bool LastStepIs(Op op) const {
    return form_.step_count > 0 && form_.steps[form_.step_count - 1].op == op;
  }

  // The most values the steps hold on the stack at once.
  std::size_t MaxDepth() const {
    std::size_t depth = 0;
    std::size_t most = 0;
    for (std::size_t i = 0; i < form_.step_count; ++i) {
      const Step& step = form_.steps[i];
      switch (step.op) {
        case Op::kNumber:
        case Op::kLoad:
        case Op::kReserve:
        case Op::kDelete:
          ++depth;
          break;
        case Op::kAdd:
        case Op::kMultiply:
        case Op::kCallReserved:
          --depth;
          break;
        case Op::kSubtract:
        case Op::kDivide:
        case Op::kRemainder:
        case Op::kPower:
          if (!step.number_operand) --depth;
          break;
        default:
          break;
      }
      most = std::max(most, depth);
    }
    return most;
  }

  CompiledForm& form_;
  int tokens_ = 0;
  std::size_t token_bytes_written_ = 0;
  bool unfit_ = false;
};

// ---------------------------------------------------------------------------
// The cache of forms

std::uint64_t LengthBit(std::uint64_t length) { return std::uint64_t{1} << (length % 64); }

void UpdateLengthBits() {
  cached_length_bits = 0;
  for (const std::uint64_t length : form_lengths) {
    if (length != kUnused) cached_length_bits |= LengthBit(length);
  }
}

// Tells texts apart cheaply by their length and their first and last eight
// characters, for the record of texts seen once. Texts that share one count
// as one there, which at worst has one of them compiled on its first sight.
// Never 0.
std::uint64_t Fingerprint(const char* e, std::size_t length) {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (length >= 8) {
    std::memcpy(&head, e, 8);
    std::memcpy(&tail, e + length - 8, 8);
  } else {  // byte by byte: a short copy would stall the load after it
    for (std::size_t i = 0; i < length; ++i) {
      head |= std::uint64_t{static_cast<unsigned char>(e[i])} << (8 * i);
    }
  }
  const std::uint64_t h = ((head ^ length) * 0x9E3779B97F4A7C15u) ^ (tail * 0xC2B2AE3D27D4EB4Fu);
  return (h ^ (h >> 29)) | 1;
}

// True when a text of this fingerprint was seen lately; otherwise remembers
// it in place of the one remembered longest.
bool SeenBefore(std::uint64_t fingerprint) {
  if (std::find(seen.begin(), seen.end(), fingerprint) != seen.end()) return true;
  seen[next_seen] = fingerprint;
  next_seen = (next_seen + 1) % seen.size();
  return false;
}

// Everything of the parse state that an evaluation leaves visible.
struct ParseState {
  const char* expression;
  const char* anchor;
  std::array<unsigned char, kTokenChars + 1> token;
  int type;
  int errnum;
  int erpos;
  std::array<char, kTokenChars + 1> ertok;
};

ParseState SaveParseState() { return {expression, ERANC, token, type, ERRNUM, ERPOS, ERTOK}; }

void RestoreParseState(const ParseState& s) {
  expression = s.expression;
  ERANC = s.anchor;
  token = s.token;
  type = s.type;
  ERRNUM = s.errnum;
  ERPOS = s.erpos;
  ERTOK = s.ertok;
}

// Compiles e into the form used least lately. Compiling leaves the parse
// state as it was, so that the run sets it as the direct evaluator would.
CompiledForm* Compile(const char* e, std::size_t length) {
  const auto index =
      static_cast<std::size_t>(std::min_element(forms.begin(), forms.end(),
                                                [](const CompiledForm& a, const CompiledForm& b) {
                                                  return a.last_use < b.last_use;
                                                }) -
                               forms.begin());
  CompiledForm& form = forms[index];
  form_lengths[index] = kUnused;
  UpdateLengthBits();
  const ParseState before = SaveParseState();
  const bool fits = Recorder(form).Compile(e);
  RestoreParseState(before);
  if (!fits) return nullptr;
  std::memcpy(form.text.data(), e, length);
  form.length = length;
  form.last_use = ++use_clock;
  form_lengths[index] = length;
  UpdateLengthBits();
  return &form;
}

// ---------------------------------------------------------------------------
// Running

// The right operand of a binary step: its own number, or else the value on
// top of the stack, which it pops.
double RightOperand(const Step& step, double*& top) {
  return step.number_operand ? step.number : *--top;
}

// Finds every name's entry again when a name has entered, left or moved in
// Vars since they were found: one check per run rather than one per name.
void Resolve(CompiledForm& form) {
  if (form.layout == vars_layout) return;
  for (std::size_t i = 0; i < form.name_count; ++i) {
    form.names[i].entry = FindEntry(form.names[i].text.data());
  }
  form.layout = vars_layout;
}

// Copies n bytes, 1 to 32, as at most two overlapping copies of a fixed
// size each, which the compiler writes inline: no byte past n is written.
void CopyShort(unsigned char* to, const unsigned char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

int Succeeded(const CompiledForm& form, const char* e, double value, double* result) {
  *result = value;
  Consts[0].value = value;  // "ans"
  expression = e + form.length;
  ERANC = e;
  static_assert(kTokenChars + 1 <= 32, "the token's bytes fit one short copy");
  CopyShort(token.data(), form.token_bytes.data(), form.token_bytes_written);
  type = NONE;
  ERRNUM = kNoError;
  return kNoError;
}

// Ends the run with `code` as the direct evaluator ends it at that step: the
// parse state comes from reading the same tokens again.
int Failed(const Step& step, int code, const char* e, double value, double* result, int* epos) {
  *result = step.clears_result ? 0 : value;
  *epos = step.position;
  expression = ERANC = e;
  for (int i = 0; i < step.tokens; ++i) GetToken();
  if (code == kWrongNumberOfArguments) {
    KeepToken(step.function->name, std::strlen(step.function->name));
  }
  ERRNUM = step.entry_check ? kNoError : code;
  return code;
}

// True when the n bytes at a and b are the same. Compares eight bytes at a
// time, the last eight overlapping the ones before, and shorter texts in two
// overlapping halves, all inline: most texts are short.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  const auto word = [](const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
  };
  const auto half = [](const char* p) {
    std::uint32_t w = 0;
    std::memcpy(&w, p, 4);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (word(a + i) != word(b + i)) return false;
    }
    return word(a + n - 8) == word(b + n - 8);
  }
  if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

// The form of the text e of `length` characters, or null when none is cached.
CompiledForm* Cached(const char* e, std::size_t length) {
  if ((cached_length_bits & LengthBit(length)) == 0) return nullptr;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (form_lengths[i] == length && SameBytes(forms[i].text.data(), e, length)) {
      return &forms[i];
    }
  }
  return nullptr;
}

// A text not cached: compiled now when the path calls for it.
[[gnu::noinline]] CompiledForm* CompileIfDue(const char* e, std::size_t length,
                                             bool compile_at_once) {
  if (!compile_at_once && evaluation_path == EvaluationPath::kAutomatic &&
      !SeenBefore(Fingerprint(e, length))) {
    return nullptr;
  }
  return Compile(e, length);
}

}  // namespace

CompiledForm* FindCompiled(const char* e, bool compile_at_once) {
  if (evaluation_path == EvaluationPath::kDirect) return nullptr;
  const std::size_t length = std::strlen(e);
  if (length > kMaxTextChars) return nullptr;
  if (CompiledForm* const form = Cached(e, length)) {
    form->last_use = ++use_clock;
    return form;
  }
  return CompileIfDue(e, length, compile_at_once);
}

bool StillCached(const CompiledForm& form, const char* e) {
  const auto index = static_cast<std::size_t>(&form - forms.data());
  const std::size_t length = std::strlen(e);
  return form_lengths[index] == length && SameBytes(form.text.data(), e, length);
}

int RunCompiled(CompiledForm& form, const char* e, double* result, int* epos) {
  std::array<double, kMaxSteps + 1> stack;  // every push is a step, so it never overflows
  stack[0] = 0;
  double* top = stack.data();  // one past the last value
  Resolve(form);
  for (const Step* step = form.steps.data();; ++step) {
    switch (step->op) {
      case Op::kNumber:
        *top++ = step->number;
        break;
      case Op::kLoad: {
        const VARIABLE* const entry = form.names[step->name].entry;
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        *top++ = entry->value;
        break;
      }
      case Op::kAddName: {
        const VARIABLE* const entry = form.names[step->name].entry;
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] = LeftNaNFirstScalar(top[-1], entry->value, top[-1] + entry->value);
        break;
      }
      case Op::kSubtractName: {
        const VARIABLE* const entry = form.names[step->name].entry;
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] -= entry->value;
        break;
      }
      case Op::kMultiplyName: {
        const VARIABLE* const entry = form.names[step->name].entry;
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] = LeftNaNFirstScalar(top[-1], entry->value, top[-1] * entry->value);
        break;
      }
      case Op::kPowerName: {
        const VARIABLE* const entry = form.names[step->name].entry;
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] = musl_pow(top[-1], entry->value);
        break;
      }
      case Op::kNegate:
        top[-1] = -top[-1];
        break;
      case Op::kAdd:
        --top;
        top[-1] = LeftNaNFirstScalar(top[-1], *top, top[-1] + *top);
        break;
      case Op::kAddNumber:
        top[-1] += step->number;
        break;
      case Op::kSubtract: {
        const double right = RightOperand(*step, top);
        top[-1] -= right;
        break;
      }
      case Op::kMultiply:
        --top;
        top[-1] = LeftNaNFirstScalar(top[-1], *top, top[-1] * *top);
        break;
      case Op::kMultiplyNumber:
        top[-1] *= step->number;
        break;
      case Op::kDivide: {
        const double right = RightOperand(*step, top);
        if (right == 0) return Failed(*step, kDivideByZero, e, stack[0], result, epos);
        top[-1] /= right;
        break;
      }
      case Op::kRemainder: {
        const double right = RightOperand(*step, top);
        if (right == 0) return Failed(*step, kDivideByZero, e, stack[0], result, epos);
        top[-1] = std::fmod(top[-1], right);
        break;
      }
      case Op::kPower: {
        const double right = RightOperand(*step, top);
        top[-1] = musl_pow(top[-1], right);
        break;
      }
      case Op::kReserve:
        *top++ = 0;
        break;
      case Op::kCall:
        ERRNUM = kNoError;  // a function reports failure by setting it
        top[-1] = step->function->func1(top[-1]);
        if (ERRNUM != kNoError) return Failed(*step, ERRNUM, e, stack[0], result, epos);
        break;
      case Op::kCallReserved:
        ERRNUM = kNoError;
        --top;
        top[-1] = step->function->func1(*top);
        if (ERRNUM != kNoError) return Failed(*step, ERRNUM, e, stack[0], result, epos);
        break;
      case Op::kStore:
        if (SetValue(form.names[step->name].text.data(), &top[-1]) == 0) {
          return Failed(*step, kMaxVariablesExceeded, e, stack[0], result, epos);
        }
        Resolve(form);
        break;
      case Op::kDelete:
        ClearVar(form.names[step->name].text.data());
        Resolve(form);
        *top++ = 0;
        break;
      case Op::kFail:
        return Failed(*step, step->code, e, stack[0], result, epos);
      case Op::kSucceed:
        return Succeeded(form, e, stack[0], result);
      default:  // every step holds one of the ops above; saying so drops a range check per step
        __builtin_unreachable();
    }
  }
}

void ForgetCompiled() {
  form_lengths.fill(kUnused);
  cached_length_bits = 0;
  for (CompiledForm& form : forms) form.last_use = 0;
  seen.fill(0);
  next_seen = 0;
}

// ---------------------------------------------------------------------------
// Running over many points at once: each step over a block of points, the
// values of one stack slot side by side. Every point sees the same
// operations on its own values as a run of its own, in the same order, so
// its result has the same bits.

namespace {

bool Loads(Op op) {
  return op == Op::kLoad || op == Op::kAddName || op == Op::kSubtractName ||
         op == Op::kMultiplyName || op == Op::kPowerName;
}

// True when one of the forms reads a variable of this name.
bool AnyLoads(const CompiledForm* const* forms, int count, const char* name) {
  for (int f = 0; f < count; ++f) {
    const CompiledForm& form = *forms[f];
    for (std::size_t i = 0; i < form.step_count; ++i) {
      const Step& step = form.steps[i];
      if (Loads(step.op) && std::strcmp(form.names[step.name].text.data(), name) == 0) return true;
    }
  }
  return false;
}

}  // namespace

bool ArePointwise(const CompiledForm* const* forms, int count) {
  for (int f = 0; f < count; ++f) {
    const CompiledForm& form = *forms[f];
    for (std::size_t i = 0; i < form.step_count; ++i) {
      const Step& step = form.steps[i];
      if (step.op == Op::kDelete) return false;
      if (step.op == Op::kStore && AnyLoads(forms, count, form.names[step.name].text.data())) {
        return false;
      }
      if ((step.op == Op::kCall || step.op == Op::kCallReserved) &&
          step.function->func1 == ed_rnd) {
        return false;
      }
    }
    for (std::size_t i = 0; i < form.name_count; ++i) {
      if (std::strcmp(form.names[i].text.data(), "ans") == 0) return false;
    }
  }
  return true;
}

namespace {

constexpr std::size_t kColumnValues = 8192;  // 64 KiB, the stack slots of one block
constexpr std::size_t kMaxBlock = 256;       // points per block
std::array<double, kColumnValues> columns;

// Where the values of a name come from in a block: a column of the inputs,
// or one value for every point.
struct Values {
  const double* column = nullptr;
  double value = 0;
};

struct Inputs {
  const VARIABLE* x;
  const VARIABLE* y;
  const double* xs;  // the block's first point
  const double* ys;
};

// A block's run of a form: `failed` ends as the first point of the block at
// which a step fails (or may fail), m when none does.
class Block {
 public:
  Block(CompiledForm& form, const Inputs& in, std::size_t m, std::size_t stride)
      : form_(form), in_(in), m_(m), stride_(stride), failed_(m) {}

  std::size_t Run() {
    double* top = columns.data();  // one past the top slot's column
    for (const Step* step = form_.steps.data();; ++step) {
      double* const t = top - stride_;  // the top slot's column
      switch (step->op) {
        case Op::kNumber:
          Fill(top, step->number);
          top += stride_;
          break;
        case Op::kLoad: {
          const Values v = ValuesOf(*step);
          if (v.column != nullptr) {
            std::copy(v.column, v.column + m_, top);
          } else {
            Fill(top, v.value);
          }
          top += stride_;
          break;
        }
        case Op::kAddName:
          WithName(*step, t, [](double a, double b) { return LeftNaNFirst(a, b, a + b); });
          break;
        case Op::kSubtractName:
          WithName(*step, t, [](double a, double b) { return a - b; });
          break;
        case Op::kMultiplyName:
          WithName(*step, t, [](double a, double b) { return LeftNaNFirst(a, b, a * b); });
          break;
        case Op::kPowerName:
          WithName(*step, t, [](double a, double b) { return musl_pow(a, b); });
          break;
        case Op::kNegate:
          for (std::size_t i = 0; i < m_; ++i) t[i] = -t[i];
          break;
        case Op::kAdd:
          top = Pop(top, [](double a, double b) { return LeftNaNFirst(a, b, a + b); });
          break;
        case Op::kAddNumber:
          for (std::size_t i = 0; i < m_; ++i)
            t[i] = LeftNaNFirst(t[i], step->number, t[i] + step->number);
          break;
        case Op::kSubtract:
          top = WithRight(*step, top, [](double a, double b) { return a - b; });
          break;
        case Op::kMultiply:
          top = Pop(top, [](double a, double b) { return LeftNaNFirst(a, b, a * b); });
          break;
        case Op::kMultiplyNumber:
          for (std::size_t i = 0; i < m_; ++i)
            t[i] = LeftNaNFirst(t[i], step->number, t[i] * step->number);
          break;
        case Op::kDivide:
          CheckDivisor(*step, t);
          top = WithRight(*step, top, [](double a, double b) { return a / b; });
          break;
        case Op::kRemainder:
          CheckDivisor(*step, t);
          top = WithRight(*step, top, [](double a, double b) { return std::fmod(a, b); });
          break;
        case Op::kPower:
          top = WithRight(*step, top, [](double a, double b) { return musl_pow(a, b); });
          break;
        case Op::kReserve:
          Fill(top, 0);
          top += stride_;
          break;
        case Op::kCall:
          Call(*step->function, t, t);
          break;
        case Op::kCallReserved:
          top -= stride_;
          Call(*step->function, top, top - stride_);
          break;
        case Op::kSucceed:
          return failed_;
        case Op::kStore:  // no point reads it; the last point's own run stores it
          break;
        case Op::kDelete:  // not in a pointwise form
        case Op::kFail:    // not reached by a form that succeeded at a point
          return 0;
      }
    }
  }

 private:
  void Fill(double* column, double value) const { std::fill(column, column + m_, value); }

  void FailAt(std::size_t i) { failed_ = std::min(failed_, i); }

  Values ValuesOf(const Step& step) {
    const VARIABLE* const entry = form_.names[step.name].entry;
    if (entry == nullptr) {  // found at the first point, so not reached
      FailAt(0);
      return {};
    }
    if (entry == in_.x) return {.column = in_.xs};
    if (entry == in_.y) return {.column = in_.ys};
    return {.value = entry->value};
  }

  template <class F>
  void WithName(const Step& step, double* t, F f) {
    const Values v = ValuesOf(step);
    if (v.column != nullptr) {
      for (std::size_t i = 0; i < m_; ++i) t[i] = f(t[i], v.column[i]);
    } else {
      for (std::size_t i = 0; i < m_; ++i) t[i] = f(t[i], v.value);
    }
  }

  // A binary step whose right operand is its number or the top slot, which
  // it pops; returns the new top.
  template <class F>
  double* WithRight(const Step& step, double* top, F f) const {
    if (step.number_operand) {
      double* const t = top - stride_;
      for (std::size_t i = 0; i < m_; ++i) t[i] = f(t[i], step.number);
      return top;
    }
    return Pop(top, f);
  }

  // Combines the two top slots into the lower one; returns the new top.
  template <class F>
  double* Pop(double* top, F f) const {
    double* const right = top - stride_;
    double* const left = right - stride_;
    for (std::size_t i = 0; i < m_; ++i) left[i] = f(left[i], right[i]);
    return right;
  }

  void CheckDivisor(const Step& step, const double* t) {
    if (step.number_operand) {
      if (step.number == 0) FailAt(0);
      return;
    }
    for (std::size_t i = 0; i < m_; ++i) {
      if (t[i] == 0) {
        FailAt(i);
        return;
      }
    }
  }

  // out[i] = f(in[i]). Only the square root reports an error, for a
  // negative argument; it is computed here as it computes itself.
  void Call(const FUNCTION& f, const double* in, double* out) {
    if (f.func1 == ed_sqrt) {
      for (std::size_t i = 0; i < m_; ++i) {
        if (in[i] < 0) {
          FailAt(i);
          break;
        }
      }
      for (std::size_t i = 0; i < m_; ++i) out[i] = in[i] < 0 ? 0.0 : std::sqrt(in[i]);
      return;
    }
    ERRNUM = kNoError;
    for (std::size_t i = 0; i < m_; ++i) out[i] = f.func1(in[i]);
    if (ERRNUM != kNoError) FailAt(0);  // which point is left to a run of its own
  }

  CompiledForm& form_;
  const Inputs& in_;
  const std::size_t m_;
  const std::size_t stride_;
  std::size_t failed_;
};

}  // namespace

std::size_t RunColumns(CompiledForm& form, const VARIABLE* x, const VARIABLE* y, const double* xs,
                       const double* ys, std::size_t begin, std::size_t end, double* results) {
  const std::size_t stride = std::min(kMaxBlock, kColumnValues / (form.max_depth + 1));
  Resolve(form);  // the block runner assigns nothing, so these entries serve every block
  for (std::size_t p = begin; p < end; p += stride) {
    const std::size_t m = std::min(stride, end - p);
    const Inputs in{x, y, xs + p, ys + p};
    const std::size_t failed = Block(form, in, m, stride).Run();
    std::copy(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(failed), results + p);
    if (failed < m) return p + failed;
  }
  return end;
}

}  // namespace evald
