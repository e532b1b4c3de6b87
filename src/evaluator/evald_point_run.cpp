// Running a compiled form (evald_form.h) at one point: the steps over a
// stack of values, each operation computed as evald_operations.h defines
// it, and the parse state left as the direct evaluator leaves it.
#include <array>
#include <cstddef>
#include <cstring>

#include "evald.h"
#include "evald_form.h"
#include "evald_internal.h"
#include "evald_operations.h"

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

}  // namespace

// The run keeps the stack's top value in `top`, which the compiler holds in
// a register, and the values below it in `below`: a push spills the top
// value, a binary step with a right operand on the stack takes it back.
// below[0] receives the empty stack's top, which is no value, so with k
// values on the stack `spill` is below + k and the bottom value, the
// caller's result, is below[1] once there are two.
int RunCompiled(CompiledForm& form, const char* e, double* result, int* epos) {
  std::array<double, kMaxSteps + 2> below;  // every push is a step, so it never overflows
  double* spill = below.data();
  double top = 0;  // the caller's result before anything is pushed
  Resolve(form);
  const Step* step = form.steps.data();
  const auto bottom = [&] { return spill - below.data() >= 2 ? below[1] : top; };
  const auto fail = [&](int code) { return Failed(*step, code, e, bottom(), result, epos); };
  const auto push = [&](double value) {
    *spill++ = top;
    top = value;
  };
  const auto pop = [&] {
    const double right = top;
    top = *--spill;
    return right;
  };
  for (;; ++step) {
    switch (step->op) {
      case Op::kNumber:
        push(step->number);
        break;
      case Op::kLoad:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        push(step->entry->value);
        break;
      case Op::kLoadAddNumber:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        push(Apply<Binary::kAdd, Form::kNumberRight>(step->entry->value, step->number));
        break;
      case Op::kLoadSubtractNumber:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        push(Apply<Binary::kSubtract, Form::kNumberRight>(step->entry->value, step->number));
        break;
      case Op::kLoadMultiplyNumber:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        push(Apply<Binary::kMultiply, Form::kNumberRight>(step->entry->value, step->number));
        break;
      case Op::kLoadDivideNumber:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        push(Apply<Binary::kDivide, Form::kNumberRight>(step->entry->value, step->number));
        break;
      case Op::kLoadPowerNumber:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        push(Apply<Binary::kPower, Form::kNumberRight>(step->entry->value, step->number));
        break;
      case Op::kLoadSquare: {
        if (step->entry == nullptr) return fail(kUnknownVariable);
        const double value = step->entry->value;
        push(Apply<Binary::kMultiply>(value, value));
        break;
      }
      case Op::kAddName:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        top = Apply<Binary::kAdd>(top, step->entry->value);
        break;
      case Op::kSubtractName:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        top = Apply<Binary::kSubtract>(top, step->entry->value);
        break;
      case Op::kMultiplyName:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        top = Apply<Binary::kMultiply>(top, step->entry->value);
        break;
      case Op::kPowerName:
        if (step->entry == nullptr) return fail(kUnknownVariable);
        top = Apply<Binary::kPower>(top, step->entry->value);
        break;
      case Op::kNegate:
        top = Negate(top);
        break;
      case Op::kAdd: {
        const double right = pop();
        top = Apply<Binary::kAdd>(top, right);
        break;
      }
      case Op::kAddNumber:
        top = Apply<Binary::kAdd, Form::kNumberRight>(top, step->number);
        break;
      case Op::kSubtract: {
        const double right = step->number_operand ? step->number : pop();
        top = Apply<Binary::kSubtract>(top, right);
        break;
      }
      case Op::kSubtractNumber:
        top = Apply<Binary::kSubtract, Form::kNumberRight>(top, step->number);
        break;
      case Op::kMultiply: {
        const double right = pop();
        top = Apply<Binary::kMultiply>(top, right);
        break;
      }
      case Op::kMultiplyNumber:
        top = Apply<Binary::kMultiply, Form::kNumberRight>(top, step->number);
        break;
      case Op::kDivide: {
        // The refusal leaves the left operand on top, as the direct path does.
        const double right = step->number_operand ? step->number : pop();
        if (const int code = Refusal<Binary::kDivide>(right)) return fail(code);
        top = Apply<Binary::kDivide>(top, right);
        break;
      }
      case Op::kDivideNumber:  // the number is not 0, so nothing is refused
        top = Apply<Binary::kDivide, Form::kNumberRight>(top, step->number);
        break;
      case Op::kRemainder: {
        const double right = step->number_operand ? step->number : pop();
        if (const int code = Refusal<Binary::kRemainder>(right)) return fail(code);
        top = Apply<Binary::kRemainder>(top, right);
        break;
      }
      case Op::kPower: {
        const double right = step->number_operand ? step->number : pop();
        top = Apply<Binary::kPower>(top, right);
        break;
      }
      case Op::kPowerNumber:
        top = Apply<Binary::kPower, Form::kNumberRight>(top, step->number);
        break;
      case Op::kReserve:
        push(0);
        break;
      case Op::kCall: {  // the result replaces the argument
        double value = 0;
        const int code = Call(*step->function, &value, top);
        top = value;
        if (code != kNoError) return fail(code);
        break;
      }
      case Op::kCallReserved: {
        const double argument = pop();
        double value = 0;
        const int code = Call(*step->function, &value, argument);
        top = value;
        if (code != kNoError) return fail(code);
        break;
      }
      case Op::kSquareRoot: {
        const bool refused = SquareRootRefuses(top);
        top = SquareRoot(top);
        if (refused) return fail(kMathError);
        break;
      }
      case Op::kSquareRootReserved: {
        const double argument = pop();
        top = SquareRoot(argument);
        if (SquareRootRefuses(argument)) return fail(kMathError);
        break;
      }
      case Op::kStore: {
        const double value = top;  // its address stays apart from the register's
        if (SetValue(form.names[step->name].text.data(), &value) == 0) {
          return fail(kMaxVariablesExceeded);
        }
        Resolve(form);
        break;
      }
      case Op::kDelete:
        ClearVar(form.names[step->name].text.data());
        Resolve(form);
        push(0);
        break;
      case Op::kFail:
        return fail(step->code);
      case Op::kSucceed:
        return Succeeded(form, e, top, result);  // the result is the one value left
      default:  // every step holds one of the ops above; saying so drops a range check per step
        __builtin_unreachable();
    }
  }
}

}  // namespace evald
