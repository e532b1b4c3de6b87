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
// - A built-in function that may fail (a column of the table Funcs) reports
//   a failure by setting ERRNUM, as the square root does for a negative
//   argument.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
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

// The check of the right operand, the one zero-divisor rule: kDivideByZero
// for a zero right operand of an operator that refuses it, else kNoError.
constexpr int Refusal(Binary op, double right) {
  return RefusesZero(op) && right == 0 ? kDivideByZero : kNoError;
}
template <Binary op>
[[gnu::always_inline]] inline int Refusal(double right) {
  return Refusal(op, right);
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

// f(arguments...), for the count of arguments that f takes.
template <class... Arguments>
[[gnu::always_inline]] inline double Value(const FUNCTION& f, Arguments... arguments) {
  constexpr std::size_t count = sizeof...(Arguments);
  static_assert(count >= 1 && count <= kMaxArgs);
  if constexpr (count == 1) return f.func1(arguments...);
  if constexpr (count == 2) return f.func2(arguments...);
  if constexpr (count == 3) return f.func3(arguments...);
  if constexpr (count == 4) return f.func4(arguments...);
  if constexpr (count == 5) return f.func5(arguments...);
}

// *r = f(arguments...): kNoError, or the code that f, being a function that
// may fail, reports by setting ERRNUM. Every path calls a function through
// here, with the f.args arguments that the text gives it.
template <class... Arguments>
[[gnu::always_inline]] inline int Call(const FUNCTION& f, double* r, Arguments... arguments) {
  if (!f.may_fail) [[likely]] {
    *r = Value(f, arguments...);
    return kNoError;
  }
  ERRNUM = kNoError;
  *r = Value(f, arguments...);
  return ERRNUM;
}

// Call with the first f.args of the arguments a: most often one.
[[gnu::noinline]] inline int CallWithMany(const FUNCTION& f, const std::array<double, kMaxArgs>& a,
                                          double* r) {
  switch (f.args) {
    case 2:
      return Call(f, r, a[0], a[1]);
    case 3:
      return Call(f, r, a[0], a[1], a[2]);
    case 4:
      return Call(f, r, a[0], a[1], a[2], a[3]);
    default:
      return Call(f, r, a[0], a[1], a[2], a[3], a[4]);
  }
}
[[gnu::always_inline]] inline int CallWith(const FUNCTION& f, const std::array<double, kMaxArgs>& a,
                                           double* r) {
  if (f.args == 1) [[likely]]
    return Call(f, r, a[0]);
  return CallWithMany(f, a, r);
}

}  // namespace evald
