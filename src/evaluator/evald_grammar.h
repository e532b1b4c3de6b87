// The expression grammar, written once: recursive descent with one token of
// lookahead, straight over the caller's text. It does no arithmetic itself;
// it tells a back end what the text asks for, in the order the text asks for
// it, and the back end either computes at once (evald.cpp) or records a step
// that computes it later (evald_compile.cpp, evald_point_run.cpp).
//
// Each level leaves its value at a pointer to the back end's Value: a double
// for the back end that computes, nothing for the one that records, which
// keeps a stack of values of its own. The level that gets the caller's
// result reads its first operand straight into it, every further operand
// into a value of its own; so after a failure the result holds what the
// evaluation had reached, the left operand of the operator being read or 0.
// A call's arguments are values of their own too, so a call that begins the
// text leaves the result 0 until it is made.
//
// A back end provides, with r the level's value:
//   void Next()                 read the next token (GetToken)
//   bool Empty()                nothing recorded yet (a call then reserves)
//   int Number(r, double)       r = the number
//   int Load(r)                 r = the variable or constant the NAME names
//   int Negate(r)               r = -r
//   void Sum(op, r, right)      *r = *r + *right or *r - *right
//   int Product(op, r, right)   *r = *r * *right, *r / *right or fmod(*r, *right)
//   void Power(r, right)        *r = pow(*r, *right)
//   void Reserve()              the result slot of a call that begins the text
//   int Call(f, args, r, reserved)   r = f(args)
//   int Store(name, r)          assign r to the variable
//   int Delete(name)            delete the variable
//   int Fail(code, f)           an error found from the text alone
//   int Stopped(code)           the evaluation ends with the code of a level
//   int EntryFail(code, position, clears_result)  the entry's own checks
//   int Succeed(r)              the evaluation ends well with the value r
// Each returns 0 or an error code that ends the evaluation where it stands.
// A back end that records steps returns 0 from the checks that depend on
// values; it records them with the position they would fail at.
#pragma once

#include <array>
#include <cstring>

#include "evald_internal.h"

namespace evald {

template <class Backend>
class Grammar {
 public:
  using Value = typename Backend::Value;

  explicit Grammar(Backend& backend) : b_(backend) {}

  // The whole evaluation of the text e into r, as EvaluateD does it.
  int Evaluate(const char* e, Value* r) {
    expression = ERANC = e;
    b_.Next();
    if (token[0] == '\0') {
      if (*expression == '.') {  // the text begins with a "." that begins no number
        return b_.EntryFail(kSyntaxError, static_cast<int>(expression - ERANC), false);
      }
      return b_.EntryFail(kEmptyExpression, Position(), false);
    }
    if (const int err = Level1(r)) return b_.Stopped(err);
    if (*expression != '\0' || token[0] != '\0') {  // text left over
      return b_.EntryFail(TokenIs('(') || TokenIs(')') ? kUnbalancedParenthesis : kSyntaxError,
                          Position(), true);
    }
    return b_.Succeed(r);
  }

 private:
  using NameText = std::array<char, kNameChars + 1>;

  static NameText CurrentName() {
    NameText name{};
    std::memcpy(name.data(), token.data(), name.size() - 1);
    return name;
  }

  int Nested(Value* r) {
    ++nesting_;
    const int code = Level1(r);
    --nesting_;
    return code;
  }

  // assignment := NAME "=" [sum] | sum
  int Level1(Value* r) {
    if (type != NAME || *expression != '=') return Level2(r);
    const NameText name = CurrentName();
    b_.Next();  // the "="
    b_.Next();
    if (token[0] == '\0') return b_.Delete(name.data());  // nothing follows the "="
    if (const int err = Level2(r)) return err;
    return b_.Store(name.data(), r);
  }

  // Levels 2 to 4 read their first operand into *r and each further one into
  // `right`, through one call of the level below, which keeps them compact.

  // sum := product {("+" | "-") product}
  int Level2(Value* r) {
    char op = 0;  // none before the first operand
    for (;;) {
      Value right{};
      if (const int err = Level3(op == 0 ? r : &right)) return err;
      if (op != 0) b_.Sum(op, r, &right);
      if (!TokenIs('+') && !TokenIs('-')) return kNoError;
      op = static_cast<char>(token[0]);
      b_.Next();
    }
  }

  // product := power {("*" | "/" | "%") power}
  int Level3(Value* r) {
    char op = 0;
    for (;;) {
      Value right{};
      if (const int err = Level4(op == 0 ? r : &right)) return err;
      if (op != 0) {
        if (const int err = b_.Product(op, r, &right)) return err;  // a zero divisor
      }
      if (!TokenIs('*') && !TokenIs('/') && !TokenIs('%')) return kNoError;
      op = static_cast<char>(token[0]);
      b_.Next();
    }
  }

  // power := signed {"^" signed}
  int Level4(Value* r) {
    bool first = true;
    for (;;) {
      Value right{};
      if (const int err = Level5(first ? r : &right)) return err;
      if (!first) b_.Power(r, &right);
      if (!TokenIs('^')) return kNoError;
      first = false;
      b_.Next();
    }
  }

  // signed := ["+" | "-"] primary
  int Level5(Value* r) {
    const bool negate = TokenIs('-');
    if (negate || TokenIs('+')) b_.Next();
    if (const int err = Level6(r)) return err;
    if (negate) b_.Negate(r);
    return kNoError;
  }

  // "(" assignment ")"
  int Parenthesised(Value* r) {
    if (nesting_ >= kMaxNesting) return b_.Fail(kSyntaxError, nullptr);
    b_.Next();
    if (TokenIs(')')) return b_.Fail(kMissingArgument, nullptr);
    if (const int err = Nested(r)) return err;
    if (!TokenIs(')')) return b_.Fail(kUnbalancedParenthesis, nullptr);
    b_.Next();
    return kNoError;
  }

  // NAME "(" assignment {"," assignment} ")"
  int FunctionCall(Value* r) {
    const FUNCTION* const f = FindFunction();
    if (f == nullptr) return b_.Fail(kUnrecognizedFunction, nullptr);
    b_.Next();  // the "(" is now the current token
    if (nesting_ >= kMaxNesting) return b_.Fail(kSyntaxError, nullptr);
    const bool reserved = b_.Empty();
    if (reserved) b_.Reserve();
    std::array<Value, kMaxArgs> args{};
    int count = 0;
    do {
      b_.Next();
      if (TokenIs(')') || TokenIs(',')) return b_.Fail(kMissingArgument, nullptr);
      if (const int err = Nested(&args[count])) return err;
      ++count;
    } while (count < kMaxArgs && TokenIs(','));
    if (!TokenIs(')')) return b_.Fail(kUnbalancedParenthesis, nullptr);
    b_.Next();
    if (count != f->args) return b_.Fail(kWrongNumberOfArguments, f);
    return b_.Call(*f, args, r, reserved);
  }

  // primary := "(" assignment ")" | NUMBER | NAME "(" assignment {"," assignment} ")" | NAME
  int Level6(Value* r) {
    if (TokenIs('(')) return Parenthesised(r);
    if (type == NUMBER) {
      b_.Number(r, NumberTokenValue());
      b_.Next();
      return kNoError;
    }
    if (type == NAME && *expression == '(') return FunctionCall(r);
    if (type == NAME) {
      if (const int err = b_.Load(r)) return err;
      b_.Next();
      return kNoError;
    }
    return b_.Fail(kSyntaxError, nullptr);
  }

  Backend& b_;
  int nesting_ = 0;  // parentheses and calls open around the current token
};

}  // namespace evald
