// The built-in constants and functions, a row each: what the language knows
// by name before anything is assigned. A row is all that a new function
// needs: the lookups, the listing (BuiltinFunctions), the direct evaluator
// and the compiled steps read its facts from here. A function that may fail
// reports it by setting ERRNUM; one that draws takes the run's random values,
// which keeps the texts that call it point by point.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "auxcaps.h"
#include "evald.h"
#include "maths.h"
#include "screen.h"

namespace evald {

// The constants, in the order GetConst lists them.
inline constexpr std::array kConstants = std::to_array<CONSTANT>({
    {"ans", 0, "the result of the last successful evaluation, 0 at the start"},
    {"Infinity", 1.23e308, "a large but finite number; Infinity*2 overflows to infinity"},
    {"sch", kScreenHeight, "the screen height in pixels"},
    {"scw", kScreenWidth, "the screen width in pixels"},
    {"Pi", 3.141592653589793, "the ratio of a circle's circumference to its diameter"},
    {"e", 2.718281828459045, "the base of the natural logarithm"},
    {"BoltzmannConst", 1.38066e-23, "the Boltzmann constant, in J/K"},
    {"ElectronCharge", 1.60219e-19, "the elementary charge, in C"},
    {"NA", 6.022e23, "the Avogadro constant, per mole"},
    {"e0", 8.8542e-12, "the vacuum permittivity, in F/m"},
    {"mu0", 1.2566370614359173e-6, "the vacuum permeability, 4*Pi*1e-7 H/m"},
    {"VelocityOfLight", 2.9979e8, "the speed of light in vacuum, in m/s"},
    {"PlankConst", 6.6262e-34, "the Planck constant, in J s"},
    {"ElectronMass", 9.1095e-31, "the mass of the electron, in kg"},
    {"ProtonMass", 1.6726e-27, "the mass of the proton, in kg"},
});
static_assert(std::string_view(kConstants[0].name) == "ans", "the results go to the first entry");
static_assert(std::all_of(kConstants.begin(), kConstants.end(),
                          [](const CONSTANT& c) {
                            const std::string_view name = c.name;
                            return !name.empty() && name.size() <= kNameChars && c.meaning[0];
                          }),
              "every constant has a name that a variable could hold, and a meaning");
static_assert(4 * 3.141592653589793 * 1e-7 == 1.2566370614359173e-6);

// What a function does besides computing its value.
struct FunctionFacts {
  bool may_fail = false;
  bool draws = false;
};

constexpr FUNCTION Unary(const char* name, double (*f)(double), const char* meaning,
                         FunctionFacts facts = {}) {
  return {name, 1, f, nullptr, nullptr, nullptr, nullptr, meaning, facts.may_fail, facts.draws};
}

// The functions, in the order GetFuncs lists them, closed by an empty end
// entry. Meanings call the arguments x, y, z, ... in order.
inline constexpr std::array Funcs = std::to_array<FUNCTION>({
    Unary("sqrt", ed_sqrt, "square root of x; x below 0 is a Math Error", {.may_fail = true}),
    Unary("exp", musl_exp, "e to the power x"),
    Unary("log", musl_log10, "logarithm of x to base 10"),
    Unary("ln", musl_log, "natural logarithm of x"),
    Unary("sin", musl_sin, "sine of x, in radians"),
    Unary("cos", musl_cos, "cosine of x, in radians"),
    Unary("tan", musl_tan, "tangent of x, in radians"),
    Unary("asin", musl_asin, "arc sine of x, in radians"),
    Unary("acos", musl_acos, "arc cosine of x, in radians"),
    Unary("atan", musl_atan, "arc tangent of x, in radians"),
    Unary("sec", ed_sec, "secant of x, 1/cos(x); the largest double where cos(x) is 0"),
    Unary("csc", ed_csc, "cosecant of x, 1/sin(x); the largest double where sin(x) is 0"),
    Unary("cot", ed_cot, "cotangent of x, 1/tan(x); the largest double where tan(x) is 0"),
    Unary("cosh", musl_cosh, "hyperbolic cosine of x"),
    Unary("sinh", musl_sinh, "hyperbolic sine of x"),
    Unary("tanh", musl_tanh, "hyperbolic tangent of x"),
    Unary("asinh", musl_asinh, "inverse hyperbolic sine of x"),
    Unary("acosh", musl_acosh, "inverse hyperbolic cosine of x"),
    Unary("atanh", musl_atanh, "inverse hyperbolic tangent of x"),
    Unary("sgn", ed_sgn, "sign of x: -1, 0 or 1"),
    Unary(
        "ceil", [](double x) { return std::ceil(x); }, "x rounded up to a whole number"),
    Unary(
        "abs", [](double x) { return std::fabs(x); }, "absolute value of x"),
    Unary(
        "floor", [](double x) { return std::floor(x); }, "x rounded down to a whole number"),
    Unary("rnd", ed_rnd, "a random number between -x/2 and x/2", {.draws = true}),
    FUNCTION{"", 0, nullptr, nullptr, nullptr, nullptr, nullptr, "", false, false},
});
// Names of up to kFunctionNameChars characters keep the lookup to one word
// per function.
inline constexpr std::size_t kFunctionNameChars = 7;
static_assert(std::all_of(Funcs.begin(), Funcs.end() - 1,
                          [](const FUNCTION& f) {
                            const std::string_view name = f.name;
                            return !name.empty() && name.size() <= kFunctionNameChars &&
                                   f.args == 1 && f.meaning[0] != '\0';
                          }),
              "every function before the end entry has a short name, one argument and a meaning");
static_assert(Funcs.back().args == 0 && Funcs.back().name[0] == '\0');

}  // namespace evald
