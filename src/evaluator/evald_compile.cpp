// Compiling texts into their forms (evald_form.h), and the cache of forms
// that EvaluateD looks a text up in: a text is compiled the second time it
// is seen lately, and the forms used least lately make room for new ones.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "evald.h"
#include "evald_form.h"
#include "evald_grammar.h"
#include "evald_internal.h"
#include "evald_operations.h"

namespace evald {

namespace {

constexpr std::size_t kCachedTexts = 8;  // the tool needs two at a time, one per axis
constexpr std::size_t kSeenTexts = 8;    // texts remembered as seen once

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
std::size_t last_found = 0;  // the index of the form Cached found last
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
    form_.layout = vars_layout;  // the names' entries are found as they are recorded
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
    Step load = Make(Op::kLoad);
    load.name = AddName(reinterpret_cast<const char*>(token.data()));
    load.entry = FindEntry(form_.names[load.name].text.data());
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
    EmitBinary(Make(op == '*' ? Op::kMultiply : op == '/' ? Op::kDivide : Op::kRemainder));
    return kNoError;
  }
  void Power(Value*, const Value*) { EmitBinary({.op = Op::kPower}); }
  void Reserve() { Emit({.op = Op::kReserve}); }
  int Call(const FUNCTION& f, const std::array<Value, kMaxArgs>&, Value*, bool reserved) {
    if (f.args != 1) unfit_ = true;  // the steps call functions of one argument only
    Step call = Make(IsSquareRoot(f) ? (reserved ? Op::kSquareRootReserved : Op::kSquareRoot)
                     : reserved      ? Op::kCallReserved
                                     : Op::kCall);
    call.function = &f;
    Emit(call);
    return kNoError;
  }
  int Store(const char* name, Value*) {
    Step store = Make(Op::kStore);
    store.name = AddName(name);
    Emit(store);
    return kNoError;
  }
  int Delete(const char* name) {
    Emit({.op = Op::kDelete, .name = AddName(name)});
    return kNoError;
  }
  int Fail(int code, const FUNCTION* function) {
    Step step = Make(Op::kFail);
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

  // A step of the kind op; one that may fail fails here, at the current position.
  Step Make(Op op) const {
    if (!KindOf(op).may_fail) return {.op = op};
    return {.op = op, .position = Position(), .tokens = tokens_};
  }

  std::uint16_t AddName(const char* text) {
    if (form_.name_count == form_.names.size()) {
      unfit_ = true;
      return 0;
    }
    Name& name = form_.names[form_.name_count];
    name.text = {};  // the bytes after the name's end are zero
    for (std::size_t i = 0; i < kNameChars && text[i] != '\0'; ++i) name.text[i] = text[i];
    return static_cast<std::uint16_t>(form_.name_count++);
  }

  // A binary step takes a number or a name that is its whole right operand
  // along, in place of the step that pushes it: every other operand ends in
  // a step of another kind.
  [[gnu::always_inline]] void EmitBinary(Step step) {
    const Binary binary = KindOf(step.op).binary;
    if (LastStepIs(Op::kNumber)) {
      step.number = form_.steps[--form_.step_count].number;
      step.number_operand = true;
      // Sums and products of a number are steps of their own, which need no
      // look at the number's side for NaNs; a number refused keeps the check.
      if (const Op numbered = OperatorStep(binary, Right::kNumber);
          numbered != Op::kFail && Refusal(binary, step.number) == kNoError) {
        step.op = numbered;
        if (LastStepIs(Op::kLoad)) {
          // A load ending the left operand is all of it: the load's step
          // takes the operator along and fails where it did.
          Step& load = form_.steps[form_.step_count - 1];
          load.op = OperatorStep(binary, Right::kNumber, true);
          load.number = step.number;
          load.number_operand = true;
          return;
        }
      }
    } else if (const Op named = OperatorStep(binary, Right::kName);
               named != Op::kFail && LastStepIs(Op::kLoad)) {
      if (binary == Binary::kMultiply && SquaresName()) return;
      // The load's step becomes the operator's and fails where it did.
      form_.steps[form_.step_count - 1].op = named;
      return;
    }
    Emit(step);
  }

  // A name times itself (x*x): when the load before the right operand's
  // load is of the same name, it is the whole left operand, and the two
  // become one step that fails where the first load did (the second cannot
  // fail once the first has not).
  bool SquaresName() {
    if (form_.step_count < 2) return false;
    Step& left = form_.steps[form_.step_count - 2];
    const Step& right = form_.steps[form_.step_count - 1];
    if (left.op != Op::kLoad || form_.names[left.name].text != form_.names[right.name].text) {
      return false;
    }
    left.op = Op::kLoadSquare;
    --form_.step_count;
    return true;
  }

  bool LastStepIs(Op op) const {
    return form_.step_count > 0 && form_.steps[form_.step_count - 1].op == op;
  }

  // The most values the steps hold on the stack at once.
  std::size_t MaxDepth() const {
    int depth = 0;
    int most = 0;
    for (std::size_t i = 0; i < form_.step_count; ++i) {
      depth += Depth(form_.steps[i]);
      most = std::max(most, depth);
    }
    return static_cast<std::size_t>(most);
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
// Kept out of line: a text seen once takes the path past it, which is then
// free of its stack frame.
[[gnu::noinline]] CompiledForm* Compile(const char* e, std::size_t length) {
  const auto index =
      static_cast<std::size_t>(std::min_element(forms.begin(), forms.end(),
                                                [](const CompiledForm& a, const CompiledForm& b) {
                                                  return a.last_use < b.last_use;
                                                }) -
                               forms.begin());
  CompiledForm& form = forms[index];
  const ParseState before = SaveParseState();
  const bool fits = Recorder(form).Compile(e);  // looks nothing up in the cache
  RestoreParseState(before);
  form_lengths[index] = fits ? length : kUnused;
  UpdateLengthBits();
  if (!fits) return nullptr;
  std::memcpy(form.text.data(), e, length);
  form.length = length;
  form.last_use = ++use_clock;
  return &form;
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
// The form found last is looked at first: a caller mostly repeats a text.
CompiledForm* Cached(const char* e, std::size_t length) {
  if ((cached_length_bits & LengthBit(length)) == 0) return nullptr;
  if (form_lengths[last_found] == length && SameBytes(forms[last_found].text.data(), e, length)) {
    return &forms[last_found];
  }
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (form_lengths[i] == length && SameBytes(forms[i].text.data(), e, length)) {
      last_found = i;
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

void ForgetCompiled() {
  form_lengths.fill(kUnused);
  cached_length_bits = 0;
  for (CompiledForm& form : forms) form.last_use = 0;
  seen.fill(0);
  next_seen = 0;
}

}  // namespace evald
