// Running a compiled form (evald_form.h) at one point: the loop over its
// steps (evald_steps.h) on a stack of values, each operation computed as
// evald_operations.h defines it, and the parse state left as the direct
// evaluator leaves it.
#include <array>
#include <cstddef>
#include <cstring>

#include "evald.h"
#include "evald_form.h"
#include "evald_internal.h"
#include "evald_operations.h"
#include "evald_steps.h"

namespace evald {

namespace {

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

// The run at one point. It keeps the stack's top value in `top_`, which the
// compiler holds in a register, and the values below it from `below`
// upwards: a push spills the top value, a step with a right operand on the
// stack takes it back. below[0] receives the empty stack's top, which is no
// value, so with k values on the stack `spill_` is below + k and the bottom
// value, the caller's result, is below[1] once there are two.
class PointRun {
 public:
  PointRun(CompiledForm& form, const char* e, double* result, int* epos, double* below)
      : form_(form), e_(e), result_(result), epos_(epos), below_(below), spill_(below) {}

  void Push(double value) {
    *spill_++ = top_;
    top_ = value;
  }
  int Load(const Step& step) {
    if (step.entry == nullptr) return kUnknownVariable;
    Push(step.entry->value);
    return kNoError;
  }
  template <Binary op, Right right>
  int Operate(const Step& step) {
    double operand = 0;
    if constexpr (right == Right::kStack) operand = Pop();
    if constexpr (right == Right::kNumber || right == Right::kEither) operand = step.number;
    if constexpr (right == Right::kName) {
      if (step.entry == nullptr) return kUnknownVariable;
      operand = step.entry->value;
    }
    // A refusal leaves the left operand on top, as the direct path does.
    if constexpr (right != Right::kNumber) {
      if (const int code = Refusal<op>(operand)) return code;
    }
    constexpr bool number = right == Right::kNumber || right == Right::kEither;
    constexpr Form form = number ? Form::kNumberRight : Form::kOneValue;
    top_ = Apply<op, form>(top_, operand);
    return kNoError;
  }
  void Square() { top_ = Apply<Binary::kMultiply>(top_, top_); }
  void Negate() { top_ = evald::Negate(top_); }
  int Call(const Step& step, bool reserved) {
    const double argument = reserved ? Pop() : top_;
    double value = 0;
    const int code = evald::Call(*step.function, &value, argument);
    top_ = value;
    return code;
  }
  int SquareRoot(bool reserved) {
    const double argument = reserved ? Pop() : top_;
    top_ = evald::SquareRoot(argument);
    return SquareRootRefuses(argument) ? kMathError : kNoError;
  }
  int Store(const Step& step) {
    const double value = top_;  // its address stays apart from the register's
    if (SetValue(form_.names[step.name].text.data(), &value) == 0) return kMaxVariablesExceeded;
    Resolve(form_);
    return kNoError;
  }
  void Delete(const Step& step) {
    ClearVar(form_.names[step.name].text.data());
    Resolve(form_);
    Push(0);
  }
  int Fail(const Step& step, int code) {
    const double bottom = spill_ - below_ >= 2 ? below_[1] : top_;
    return Failed(step, code, e_, bottom, result_, epos_);
  }
  int Succeed() { return Succeeded(form_, e_, top_, result_); }  // the result is the one value left

 private:
  double Pop() {
    const double right = top_;
    top_ = *--spill_;
    return right;
  }

  CompiledForm& form_;
  const char* const e_;
  double* const result_;
  int* const epos_;
  double* const below_;
  double* spill_;
  double top_ = 0;  // the caller's result before anything is pushed
};

}  // namespace

int RunCompiled(CompiledForm& form, const char* e, double* result, int* epos) {
  std::array<double, kMaxSteps + 2> below;  // every push is a step, so it never overflows
  Resolve(form);
  PointRun run(form, e, result, epos, below.data());
  return RunSteps(run, form.steps.data());
}

}  // namespace evald
