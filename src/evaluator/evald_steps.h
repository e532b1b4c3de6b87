// The one loop over a compiled form's steps, a line per kind of step, for
// both runs: at one point (evald_point_run.cpp) and over columns of points
// (evald_column_run.cpp). A run provides, with s the current step:
//   Push(v)             push the value v
//   Load(s)             push the value of s's name
//   Operate<op, r>(s)   the top value op the right operand: from the stack
//                       (kStack), the step's number (kNumber, which op never
//                       refuses, or kEither, which it may) or its name (kName)
//   Square()            the top value times itself
//   Negate()            the top value negated
//   Call(s, reserved)   f(the top value), into the reserved slot below it or in its place
//   SquareRoot(reserved)  the same for the square root, computed in place
//   Store(s), Delete(s) assign or delete s's name
//   Fail(s, code)       end the run with the step's failure
//   Succeed()           end the run with the one value left
// Each int function returns kNoError or the code that ends the run at that
// step; a run that checks many points at once marks the points that fail and
// goes on.
#pragma once

#include "evald_form.h"
#include "evald_operations.h"

namespace evald {

// An operator step: its left operand pushed first when the step loads it,
// then its right operand from where the step's kind says.
template <Op op, class Run>
[[gnu::always_inline]] inline int Operate(Run& run, const Step& step) {
  constexpr StepKind kind = KindOf(op);
  if constexpr (kind.loads_left) {
    if (const int code = run.Load(step)) return code;
  }
  if constexpr (kind.right == Right::kEither) {
    return step.number_operand ? run.template Operate<kind.binary, Right::kEither>(step)
                               : run.template Operate<kind.binary, Right::kStack>(step);
  } else {
    return run.template Operate<kind.binary, kind.right>(step);
  }
}

// Every kind of step has its case: the compiler refuses the loop otherwise,
// the default case notwithstanding.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"

template <class Run>
[[gnu::always_inline]] inline auto RunSteps(Run& run, const Step* step) {
  for (;; ++step) {
    int code = kNoError;
    switch (step->op) {
      // clang-format off
      case Op::kNumber:             run.Push(step->number); break;
      case Op::kLoad:               code = run.Load(*step); break;
      case Op::kLoadAddNumber:      code = Operate<Op::kLoadAddNumber>(run, *step); break;
      case Op::kLoadSubtractNumber: code = Operate<Op::kLoadSubtractNumber>(run, *step); break;
      case Op::kLoadMultiplyNumber: code = Operate<Op::kLoadMultiplyNumber>(run, *step); break;
      case Op::kLoadDivideNumber:   code = Operate<Op::kLoadDivideNumber>(run, *step); break;
      case Op::kLoadPowerNumber:    code = Operate<Op::kLoadPowerNumber>(run, *step); break;
      case Op::kLoadSquare:         if (!(code = run.Load(*step))) run.Square(); break;
      case Op::kNegate:             run.Negate(); break;
      case Op::kAdd:                code = Operate<Op::kAdd>(run, *step); break;
      case Op::kAddNumber:          code = Operate<Op::kAddNumber>(run, *step); break;
      case Op::kAddName:            code = Operate<Op::kAddName>(run, *step); break;
      case Op::kSubtract:           code = Operate<Op::kSubtract>(run, *step); break;
      case Op::kSubtractNumber:     code = Operate<Op::kSubtractNumber>(run, *step); break;
      case Op::kSubtractName:       code = Operate<Op::kSubtractName>(run, *step); break;
      case Op::kMultiply:           code = Operate<Op::kMultiply>(run, *step); break;
      case Op::kMultiplyNumber:     code = Operate<Op::kMultiplyNumber>(run, *step); break;
      case Op::kMultiplyName:       code = Operate<Op::kMultiplyName>(run, *step); break;
      case Op::kDivide:             code = Operate<Op::kDivide>(run, *step); break;
      case Op::kDivideNumber:       code = Operate<Op::kDivideNumber>(run, *step); break;
      case Op::kRemainder:          code = Operate<Op::kRemainder>(run, *step); break;
      case Op::kPower:              code = Operate<Op::kPower>(run, *step); break;
      case Op::kPowerNumber:        code = Operate<Op::kPowerNumber>(run, *step); break;
      case Op::kPowerName:          code = Operate<Op::kPowerName>(run, *step); break;
      case Op::kReserve:            run.Push(0); break;
      case Op::kCall:               code = run.Call(*step, false); break;
      case Op::kCallReserved:       code = run.Call(*step, true); break;
      case Op::kSquareRoot:         code = run.SquareRoot(false); break;
      case Op::kSquareRootReserved: code = run.SquareRoot(true); break;
      case Op::kStore:              code = run.Store(*step); break;
      case Op::kDelete:             run.Delete(*step); break;
      case Op::kFail:               return run.Fail(*step, step->code);
      case Op::kSucceed:            return run.Succeed();
      // clang-format on
      default:  // every step holds one of the kinds above; saying so drops a range check
        __builtin_unreachable();
    }
    if (code != kNoError) [[unlikely]]
      return run.Fail(*step, code);
  }
}

#pragma GCC diagnostic pop

}  // namespace evald
