// The evaluator as it first stood: six levels that compute while they parse,
// each leaving its value at a pointer. It works on the evaluator's own
// tokenizer and tables, and stays as it is, the reference that the
// differential tests and the differential fuzz target hold the evaluator to.
#include "reference_evaluator.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "evald.h"
#include "evald_internal.h"
#include "maths.h"

using namespace evald;

namespace {

int nesting = 0;  // parentheses and calls open around the current token

int Level1(double* r);
int Level2(double* r);
int Level3(double* r);
int Level4(double* r);
int Level5(double* r);
int Level6(double* r);

// A level stores the code of each lower level it calls as the current error
// before handing it on, so ERRNUM ends up as the code EvaluateD returns.
int Pass(int code) {
  ERRNUM = code;
  return code;
}

int NestedLevel1(double* r) {
  ++nesting;
  const int code = Pass(Level1(r));
  --nesting;
  return code;
}

// assignment := NAME "=" [sum] | sum
int Level1(double* r) {
  if (type != NAME || *expression != '=') return Pass(Level2(r));
  std::array<char, kNameChars + 1> name{};
  std::memcpy(name.data(), token.data(), name.size());
  GetToken();  // the "="
  GetToken();
  if (token[0] == '\0') {  // nothing follows the "=": delete the variable
    ClearVar(name.data());
    return kNoError;
  }
  if (const int err = Pass(Level2(r))) return err;
  return SetValue(name.data(), r) ? kNoError : kMaxVariablesExceeded;
}

// Levels 2 to 4 read their first operand into *r and each further one into
// `right`, through one call of the level below, which keeps them compact.

// sum := product {("+" | "-") product}
int Level2(double* r) {
  unsigned char op = 0;  // none before the first operand
  for (;;) {
    double right = 0;
    if (const int err = Pass(Level3(op == 0 ? r : &right))) return err;
    if (op == '+') *r += right;
    if (op == '-') *r -= right;
    if (!TokenIs('+') && !TokenIs('-')) return kNoError;
    op = token[0];
    GetToken();
  }
}

// product := power {("*" | "/" | "%") power}
int Level3(double* r) {
  unsigned char op = 0;
  for (;;) {
    double right = 0;
    if (const int err = Pass(Level4(op == 0 ? r : &right))) return err;
    if (op == '*') {
      *r *= right;
    } else if (op != 0) {
      if (right == 0) return kDivideByZero;
      *r = op == '/' ? *r / right : std::fmod(*r, right);
    }
    if (!TokenIs('*') && !TokenIs('/') && !TokenIs('%')) return kNoError;
    op = token[0];
    GetToken();
  }
}

// power := signed {"^" signed}
int Level4(double* r) {
  bool first = true;
  for (;;) {
    double right = 0;
    if (const int err = Pass(Level5(first ? r : &right))) return err;
    if (!first) *r = musl_pow(*r, right);
    if (!TokenIs('^')) return kNoError;
    first = false;
    GetToken();
  }
}

// signed := ["+" | "-"] primary
int Level5(double* r) {
  const bool negate = TokenIs('-');
  if (negate || TokenIs('+')) GetToken();
  if (const int err = Pass(Level6(r))) return err;
  if (negate) *r = -*r;
  return kNoError;
}

// "(" assignment ")"
int Parenthesised(double* r) {
  if (nesting >= kMaxNesting) return kSyntaxError;
  GetToken();
  if (TokenIs(')')) return kMissingArgument;
  if (const int err = NestedLevel1(r)) return err;
  if (!TokenIs(')')) return kUnbalancedParenthesis;
  GetToken();
  return kNoError;
}

double Call(const FUNCTION& f, const std::array<double, kMaxArgs>& a) {
  switch (f.args) {
    case 1:
      return f.func1(a[0]);
    case 2:
      return f.func2(a[0], a[1]);
    case 3:
      return f.func3(a[0], a[1], a[2]);
    case 4:
      return f.func4(a[0], a[1], a[2], a[3]);
    default:
      return f.func5(a[0], a[1], a[2], a[3], a[4]);
  }
}

// NAME "(" assignment {"," assignment} ")"
int FunctionCall(double* r) {
  const FUNCTION* const f = FindFunction();
  if (f == nullptr) return kUnrecognizedFunction;
  GetToken();  // the "(" is now the current token
  if (nesting >= kMaxNesting) return kSyntaxError;
  std::array<double, kMaxArgs> args{};
  int count = 0;
  do {
    GetToken();
    if (TokenIs(')') || TokenIs(',')) return kMissingArgument;
    args[count] = 0;
    if (const int err = NestedLevel1(&args[count])) return err;
    ++count;
  } while (count < kMaxArgs && TokenIs(','));
  if (!TokenIs(')')) return kUnbalancedParenthesis;
  GetToken();
  if (count != f->args) {
    KeepToken(f->name, std::string_view(f->name).size());
    return kWrongNumberOfArguments;
  }
  ERRNUM = kNoError;  // a function reports failure by setting it
  *r = Call(*f, args);
  return ERRNUM;
}

// NAME, a variable or else a constant
int NamedValue(double* r) {
  const VARIABLE* const entry = FindEntry(reinterpret_cast<const char*>(token.data()));
  if (entry == nullptr) return kUnknownVariable;
  *r = entry->value;
  GetToken();
  return kNoError;
}

// primary := "(" assignment ")" | NUMBER | NAME "(" assignment {"," assignment} ")" | NAME
int Level6(double* r) {
  if (TokenIs('(')) return Parenthesised(r);
  if (type == NUMBER) {
    *r = NumberTokenValue();
    GetToken();
    return kNoError;
  }
  if (type == NAME && *expression == '(') return FunctionCall(r);
  if (type == NAME) return NamedValue(r);
  return kSyntaxError;
}

}  // namespace

int reference::ReferenceEvaluate(const char* e, double* result, int* epos) {
  ERRNUM = kNoError;
  *result = 0;
  expression = ERANC = e;
  nesting = 0;
  GetToken();
  if (token[0] == '\0') {
    if (*expression == '.') {  // the text begins with a "." that begins no number
      *epos = static_cast<int>(expression - ERANC);
      return kSyntaxError;
    }
    *epos = Position();
    return kEmptyExpression;
  }
  ERRNUM = Level1(result);
  if (ERRNUM != kNoError) {
    *epos = Position();
    return ERRNUM;
  }
  if (*expression != '\0' || token[0] != '\0') {  // text left over
    *epos = Position();
    *result = 0;
    return TokenIs('(') || TokenIs(')') ? kUnbalancedParenthesis : kSyntaxError;
  }
  Consts[0].value = *result;  // "ans"
  return kNoError;
}
