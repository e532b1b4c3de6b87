// Every operation of the language, defined once: the binary operators, the
// sign and the call of a built-in function (the functions themselves are the
// table Funcs). The direct evaluation (evald.cpp), the compiled steps run at
// one point (evald_point_run.cpp) and the same steps run over columns of
// points (evald_column_run.cpp) all compute through these, so a rounding or
// NaN rule is decided here alone.
//
// Rules that the definitions carry:
// - Of two NaN operands of + and *, the left one's bits come through. The
//   processor passes on the first operand's, but the compiler may swap the
//   operands of a commutative operation (GCC keeps them, clang need not), so
//   the sum and the product say which one they pass on. A number written in
//   the text is never a NaN, so with a number on the right there is nothing
//   to choose.
// - / and % refuse a zero right operand (kDivideByZero) before computing.
// - A built-in function reports a failure by setting ERRNUM; of the table's
//   functions only the square root does, refusing a negative argument.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "auxcaps.h"
#include "evald.h"
#include "evald_internal.h"
#include "maths.h"

namespace evald {

// The binary operators, the grammar's + - * / % ^.
enum class Binary : std::uint8_t { kAdd, kSubtract, kMultiply, kDivide, kRemainder, kPower };

// True for the operators that refuse a zero right operand.
constexpr bool RefusesZero(Binary op) { return op == Binary::kDivide || op == Binary::kRemainder; }

// How an operation is computed: for one value at a time, where a branch
// that is almost never taken is cheapest; for many values side by side in a
// loop, where a branch would keep the compiler from using vector
// instructions; or with a number of the text on the right, which is never a
// NaN. All give the same bits.
enum class Form { kOneValue, kLanes, kNumberRight };

// The value of a sum or product, with the left operand passed on when both
// are NaNs.
template <Form form>
[[gnu::always_inline]] inline double LeftOfTwoNaNs(double left, double right, double value) {
  if constexpr (form == Form::kNumberRight) {
    return value;  // right is no NaN, so a NaN value is the left one's or a new one
  } else {
    if constexpr (form == Form::kOneValue) {
      if (value == value) [[likely]]
        return value;  // only a NaN needs the operands looked at
    }
    const bool both_nan = (left != left) & (right != right);  // no branch, so loops vectorise
    return both_nan ? left : value;
  }
}

// left op right. For / and % the caller has checked the right operand.
template <Binary op, Form form = Form::kOneValue>
[[gnu::always_inline]] inline double Apply(double left, double right) {
  if constexpr (op == Binary::kAdd) return LeftOfTwoNaNs<form>(left, right, left + right);
  if constexpr (op == Binary::kSubtract) return left - right;
  if constexpr (op == Binary::kMultiply) return LeftOfTwoNaNs<form>(left, right, left * right);
  if constexpr (op == Binary::kDivide) return left / right;
  if constexpr (op == Binary::kRemainder) return std::fmod(left, right);
  if constexpr (op == Binary::kPower) return musl_pow(left, right);
}

// The check of the right operand: kDivideByZero for a zero right operand of
// an operator that refuses it, else kNoError.
template <Binary op>
[[gnu::always_inline]] inline int Refusal(double right) {
  if constexpr (RefusesZero(op)) {
    if (right == 0) return kDivideByZero;
  }
  return kNoError;
}

// *left = *left op right, or the refusal, leaving *left as it was.
template <Binary op, Form form = Form::kOneValue>
[[gnu::always_inline]] inline int ApplyTo(double* left, double right) {
  if (const int code = Refusal<op>(right)) return code;
  *left = Apply<op, form>(*left, right);
  return kNoError;
}

// The sign: "-" before an operand.
[[gnu::always_inline]] inline double Negate(double value) { return -value; }

// ---------------------------------------------------------------------------
// Built-in functions

// The square root refuses arguments below 0 with kMathError and then gives
// 0; -0 and NaN pass. ed_sqrt, its entry in Funcs, is these two.
constexpr bool SquareRootRefuses(double x) { return x < 0; }
[[gnu::always_inline]] inline double SquareRoot(double x) {
  return SquareRootRefuses(x) ? 0.0 : std::sqrt(x);
}

inline bool IsSquareRoot(const FUNCTION& f) { return f.func1 == ed_sqrt; }

// True for a function that may report a failure through ERRNUM.
inline bool MayFail(const FUNCTION& f) { return IsSquareRoot(f); }
// True for a function that draws from the random generator.
inline bool Draws(const FUNCTION& f) { return f.func1 == ed_rnd; }

// *r = f(args) for the f.args arguments, or the code f reports.
inline int Call(const FUNCTION& f, const double* args, double* r) {
  ERRNUM = kNoError;  // a function reports failure by setting it
  switch (f.args) {
    case 1:
      *r = f.func1(args[0]);
      break;
    case 2:
      *r = f.func2(args[0], args[1]);
      break;
    case 3:
      *r = f.func3(args[0], args[1], args[2]);
      break;
    case 4:
      *r = f.func4(args[0], args[1], args[2], args[3]);
      break;
    default:
      *r = f.func5(args[0], args[1], args[2], args[3], args[4]);
      break;
  }
  return ERRNUM;
}

// f(a) for a function of one argument that cannot fail (not MayFail).
[[gnu::always_inline]] inline double CallSafe(const FUNCTION& f, double a) { return f.func1(a); }

}  // namespace evald
