// Evaluator of infix expressions in double precision, with variables,
// assignment, named constants and built-in functions. One evaluation at a time:
// the variables and the last result ("ans") are process-wide and persist
// between evaluations.
#pragma once

#include <span>

// Significant characters of a name: the tokenizer cuts longer names to these,
// and a variable's name is stored with them.
inline constexpr int kNameChars = 20;

struct VARIABLE {
  char name[kNameChars + 1];  // zero-terminated; empty marks a free slot or the table's end
  double value;
};

struct FUNCTION {
  const char* name;
  int args;  // 1 to 5; 0 marks the end entry
  double (*func1)(double);
  double (*func2)(double, double);
  double (*func3)(double, double, double);
  double (*func4)(double, double, double, double);
  double (*func5)(double, double, double, double, double);
  const char* meaning;  // one line, calling the arguments x, y, z, ...: "sine of x, in radians"
  bool may_fail;        // may report a failure, such as the square root's "Math Error"
  bool draws;           // takes one of the run's random draws on each call
};

// A named constant as it stands before the first evaluation.
struct CONSTANT {
  const char* name;
  double value;
  const char* meaning;  // one line: "the screen width in pixels"
};

// The codes that EvaluateD returns; ErrMsgs holds the message of each, in this order.
enum EvalError : int {
  kNoError = 0,
  kSyntaxError = 1,
  kUnbalancedParenthesis = 2,
  kDivideByZero = 3,
  kUnknownVariable = 4,
  kMaxVariablesExceeded = 5,
  kUnrecognizedFunction = 6,
  kWrongNumberOfArguments = 7,
  kMissingArgument = 8,
  kEmptyExpression = 9,
  kMathError = 10,
  kEvalErrorCount = 11,  // the number of codes, not a code
};

// Message of each error code 0 to 10 that EvaluateD returns.
extern const char* const ErrMsgs[kEvalErrorCount];

// Evaluates e into *result. Returns 0, or an error code with *epos set to the
// offset, from 0, of the last character consumed when evaluation stopped.
int EvaluateD(const char* e, double* result, int* epos);

// Evaluates e for n points, the coordinates of point i being xs[i] and ys[i],
// into results[i]: the same as, for each point in turn, assigning the
// variables x and y as the texts "x=<xs[i]>" and "y=<ys[i]>" would (so "ans"
// holds ys[i] when e begins) and calling EvaluateD(e, &results[i], epos).
// Stops at the first point where e fails: returns its code with *point set
// to the point's index and *epos to the position, results[*point] holding
// what EvaluateD leaves there and the results after it untouched. Variables,
// "ans", the random generator and the parse state are left as those calls
// leave them. Returns 0 when every point succeeds.
int EvaluateBulk(const char* e, int n, const double* xs, const double* ys, double* results,
                 int* point, int* epos);

int GetValue(const char* name, double* value);
int SetValue(const char* name, const double* value);
int ClearVar(const char* name);
void ClearAllVars();
const char* GetConst(int index);
// The built-in functions and constants, in table order and without the end
// entries, for listing them with their meanings (help, completion). A
// constant's value is the one it has at the start: "ans" then holds 0.
std::span<const FUNCTION> BuiltinFunctions();
std::span<const CONSTANT> BuiltinConstants();
const char* GetFuncs(int index);
int GetNumArgs(int index);
