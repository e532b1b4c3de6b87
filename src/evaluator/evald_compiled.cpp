// Compiled forms of expression texts. When EvaluateD meets a text again, the
// grammar of the direct evaluator reads it once more, now emitting a short
// list of steps for a stack of values instead of computing; later calls with
// the same text run the steps. What the direct evaluator does observably, the
// steps do too:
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
// - Names are looked up at run time in Vars and then Consts; the entry found
//   is remembered only while vars_layout stays the same. Creation order, a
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

#include "evald.h"
#include "evald_internal.h"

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
  kStore,    // fails with kMaxVariablesExceeded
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
  const VARIABLE* entry = nullptr;  // what the text found while vars_layout was `layout`
  std::uint64_t layout = ~std::uint64_t{0};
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
  // The tokenizer's last writes into `token` over the whole text; after a
  // success the direct evaluator leaves these bytes and the rest untouched.
  std::array<unsigned char, kTokenChars + 1> token_bytes{};
  std::size_t token_bytes_written = 0;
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
// Compiling: the grammar of the direct evaluator, emitting steps. Each level
// returns 0, or the code of an error found from the text after emitting its
// kFail step, as the direct level returns it.

class Compiler {
 public:
  explicit Compiler(CompiledForm& form) : form_(form) {}

  // False when the text does not fit a form.
  bool Compile(const char* e) {
    form_.step_count = form_.name_count = 0;
    expression = ERANC = e;
    Next();
    if (token[0] == '\0') {
      if (*expression == '.') {  // the text begins with a "." that begins no number
        EntryFail(kSyntaxError, static_cast<int>(expression - ERANC), false);
      } else {
        EntryFail(kEmptyExpression, Position(), false);
      }
    } else if (Level1() == kNoError) {
      if (*expression != '\0' || token[0] != '\0') {  // text left over
        EntryFail(TokenIs('(') || TokenIs(')') ? kUnbalancedParenthesis : kSyntaxError, Position(),
                  true);
      } else {
        Emit({.op = Op::kSucceed});
      }
    }
    std::memcpy(form_.token_bytes.data(), token.data(), token_bytes_written_);
    form_.token_bytes_written = token_bytes_written_;
    return !unfit_;
  }

 private:
  void Next() {
    GetToken();
    ++tokens_;
    token_bytes_written_ = std::max(token_bytes_written_, TokenLength() + 1);
  }

  void Emit(const Step& step) {
    if (form_.step_count == form_.steps.size()) {
      unfit_ = true;
      return;
    }
    form_.steps[form_.step_count++] = step;
  }

  // A step that may fail here, at the current position.
  Step Checked(Op op) const { return {.op = op, .position = Position(), .tokens = tokens_}; }

  std::size_t AddName(const std::array<char, kNameChars + 1>& text) {
    if (form_.name_count == form_.names.size()) {
      unfit_ = true;
      return 0;
    }
    form_.names[form_.name_count] = Name{.text = text};
    return form_.name_count++;
  }

  std::array<char, kNameChars + 1> CurrentName() const {
    std::array<char, kNameChars + 1> name{};
    std::memcpy(name.data(), token.data(), name.size());
    return name;
  }

  int Fail(int code, const FUNCTION* function = nullptr) {
    Step step = Checked(Op::kFail);
    step.code = static_cast<std::uint8_t>(code);
    step.function = function;
    Emit(step);
    return code;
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

  void EntryFail(int code, int position, bool clears_result) {
    Emit({.op = Op::kFail,
          .code = static_cast<std::uint8_t>(code),
          .clears_result = clears_result,
          .entry_check = true,
          .position = position,
          .tokens = tokens_});
  }

  int Nested() {
    ++nesting_;
    const int code = Level1();
    --nesting_;
    return code;
  }

  // assignment := NAME "=" [sum] | sum
  int Level1() {
    if (type != NAME || *expression != '=') return Level2();
    const std::size_t name = AddName(CurrentName());
    Next();  // the "="
    Next();
    if (token[0] == '\0') {  // nothing follows the "=": delete the variable
      Emit({.op = Op::kDelete, .name = name});
      return kNoError;
    }
    if (const int err = Level2()) return err;
    Step store = Checked(Op::kStore);
    store.name = name;
    Emit(store);
    return kNoError;
  }

  // sum := product {("+" | "-") product}
  int Level2() {
    if (const int err = Level3()) return err;
    while (TokenIs('+') || TokenIs('-')) {
      const Op op = TokenIs('+') ? Op::kAdd : Op::kSubtract;
      Next();
      if (const int err = Level3()) return err;
      EmitBinary({.op = op});
    }
    return kNoError;
  }

  // product := power {("*" | "/" | "%") power}
  int Level3() {
    if (const int err = Level4()) return err;
    while (TokenIs('*') || TokenIs('/') || TokenIs('%')) {
      const Op op = TokenIs('*') ? Op::kMultiply : TokenIs('/') ? Op::kDivide : Op::kRemainder;
      Next();
      if (const int err = Level4()) return err;
      EmitBinary(Checked(op));
    }
    return kNoError;
  }

  // power := signed {"^" signed}
  int Level4() {
    if (const int err = Level5()) return err;
    while (TokenIs('^')) {
      Next();
      if (const int err = Level5()) return err;
      EmitBinary({.op = Op::kPower});
    }
    return kNoError;
  }

  // signed := ["+" | "-"] primary
  int Level5() {
    const bool negate = TokenIs('-');
    if (negate || TokenIs('+')) Next();
    if (const int err = Level6()) return err;
    if (negate && LastStepIs(Op::kNumber)) {  // a negative number, pushed as such
      form_.steps[form_.step_count - 1].number = -form_.steps[form_.step_count - 1].number;
    } else if (negate) {
      Emit({.op = Op::kNegate});
    }
    return kNoError;
  }

  // "(" assignment ")"
  int Parenthesised() {
    if (nesting_ >= kMaxNesting) return Fail(kSyntaxError);
    Next();
    if (TokenIs(')')) return Fail(kMissingArgument);
    if (const int err = Nested()) return err;
    if (!TokenIs(')')) return Fail(kUnbalancedParenthesis);
    Next();
    return kNoError;
  }

  // NAME "(" assignment {"," assignment} ")"
  int FunctionCall() {
    const FUNCTION* const f = FindFunction();
    if (f == nullptr) return Fail(kUnrecognizedFunction);
    if (f->args != 1) unfit_ = true;  // the steps call functions of one argument only
    Next();                           // the "(" is now the current token
    if (nesting_ >= kMaxNesting) return Fail(kSyntaxError);
    // Nothing is on the stack before the first step, so only then does the
    // argument's slot lie on the caller's result.
    const bool reserve = form_.step_count == 0;
    if (reserve) Emit({.op = Op::kReserve});
    int count = 0;
    do {
      Next();
      if (TokenIs(')') || TokenIs(',')) return Fail(kMissingArgument);
      if (const int err = Nested()) return err;
      ++count;
    } while (count < kMaxArgs && TokenIs(','));
    if (!TokenIs(')')) return Fail(kUnbalancedParenthesis);
    Next();
    if (count != f->args) return Fail(kWrongNumberOfArguments, f);
    Step call = Checked(reserve ? Op::kCallReserved : Op::kCall);
    call.function = f;
    Emit(call);
    return kNoError;
  }

  // primary := "(" assignment ")" | NUMBER | NAME "(" assignment {"," assignment} ")" | NAME
  int Level6() {
    if (TokenIs('(')) return Parenthesised();
    if (type == NUMBER) {
      Emit({.op = Op::kNumber, .number = NumberTokenValue()});
      Next();
      return kNoError;
    }
    if (type == NAME && *expression == '(') return FunctionCall();
    if (type == NAME) {
      Step load = Checked(Op::kLoad);
      load.name = AddName(CurrentName());
      Emit(load);
      Next();
      return kNoError;
    }
    return Fail(kSyntaxError);
  }

  CompiledForm& form_;
  int tokens_ = 0;
  int nesting_ = 0;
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
  const bool fits = Compiler(form).Compile(e);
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

const VARIABLE* Resolve(Name& name) {
  if (name.layout != vars_layout) {
    name.entry = FindEntry(name.text.data());
    name.layout = vars_layout;
  }
  return name.entry;
}

int Succeeded(const CompiledForm& form, const char* e, double value, double* result) {
  *result = value;
  Consts[0].value = value;  // "ans"
  expression = e + form.length;
  ERANC = e;
  std::memcpy(token.data(), form.token_bytes.data(), form.token_bytes_written);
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

// The form of the text e of `length` characters, or null when none is cached.
CompiledForm* Cached(const char* e, std::size_t length) {
  if ((cached_length_bits & LengthBit(length)) == 0) return nullptr;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // The first character tells most texts of one length apart without a call.
    if (form_lengths[i] == length && forms[i].text[0] == e[0] &&
        std::memcmp(forms[i].text.data(), e, length) == 0) {
      return &forms[i];
    }
  }
  return nullptr;
}

}  // namespace

CompiledForm* FindCompiled(const char* e) {
  if (evaluation_path == EvaluationPath::kDirect) return nullptr;
  const std::size_t length = std::strlen(e);
  if (length > kMaxTextChars) return nullptr;
  if (CompiledForm* const form = Cached(e, length)) {
    form->last_use = ++use_clock;
    return form;
  }
  if (evaluation_path == EvaluationPath::kAutomatic && !SeenBefore(Fingerprint(e, length))) {
    return nullptr;
  }
  return Compile(e, length);
}

int RunCompiled(CompiledForm& form, const char* e, double* result, int* epos) {
  std::array<double, kMaxSteps + 1> stack;  // every push is a step, so it never overflows
  stack[0] = 0;
  double* top = stack.data();  // one past the last value
  for (const Step* step = form.steps.data();; ++step) {
    switch (step->op) {
      case Op::kNumber:
        *top++ = step->number;
        break;
      case Op::kLoad: {
        const VARIABLE* const entry = Resolve(form.names[step->name]);
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        *top++ = entry->value;
        break;
      }
      case Op::kAddName: {
        const VARIABLE* const entry = Resolve(form.names[step->name]);
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] += entry->value;
        break;
      }
      case Op::kSubtractName: {
        const VARIABLE* const entry = Resolve(form.names[step->name]);
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] -= entry->value;
        break;
      }
      case Op::kMultiplyName: {
        const VARIABLE* const entry = Resolve(form.names[step->name]);
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] *= entry->value;
        break;
      }
      case Op::kPowerName: {
        const VARIABLE* const entry = Resolve(form.names[step->name]);
        if (entry == nullptr) return Failed(*step, kUnknownVariable, e, stack[0], result, epos);
        top[-1] = std::pow(top[-1], entry->value);
        break;
      }
      case Op::kNegate:
        top[-1] = -top[-1];
        break;
      case Op::kAdd:
        --top;
        top[-1] += *top;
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
        top[-1] *= *top;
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
        top[-1] = std::pow(top[-1], right);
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
        break;
      case Op::kDelete:
        ClearVar(form.names[step->name].text.data());
        *top++ = 0;
        break;
      case Op::kFail:
        return Failed(*step, step->code, e, stack[0], result, epos);
      case Op::kSucceed:
        return Succeeded(form, e, stack[0], result);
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

}  // namespace evald
