// The expression grammar, written once: recursive descent with one token of
// lookahead, straight over the caller's text. It does no arithmetic itself;
// it tells a back end what the text asks for, in the order the text asks for
// it, and the back end either computes at once (evald.cpp) or records a step
// that computes it later (evald_compiled.cpp).
//
// The back end holds a stack of values whose bottom slot is the caller's
// result. Every operand starts in a fresh slot, so after a failure the bottom
// slot holds what the evaluation had reached: the left operand of the
// operator being read, or 0. A call that begins the text therefore reserves
// the bottom slot for its result and reads its argument from the slot above;
// any other call replaces its argument by its result.
//
// A back end provides:
//   void Next()             read the next token (GetToken)
//   bool Empty()            nothing has been pushed yet
//   int Number(double)      push a number
//   int Load()              push the variable or constant the NAME token names
//   int Negate()            negate the top value
//   int Binary(char op)     combine the two top values with + - * / % or ^
//   int Reserve()           push the result slot of a call that begins the text
//   int Call(f, reserved)   replace the argument by f of it
//   int Store(name)         assign the top value to the variable
//   int Delete(name)        delete the variable and push 0
//   int Fail(code, f)       an error found from the text alone
//   int Stopped(code)       the evaluation ends with the code of a level
//   int EntryFail(code, position, clears_result)  the entry's own checks
//   int Succeed()           the evaluation ends well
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
  explicit Grammar(Backend& backend) : b_(backend) {}

  // The whole evaluation of the text e, as EvaluateD does it.
  int Evaluate(const char* e) {
    expression = ERANC = e;
    b_.Next();
    if (token[0] == '\0') {
      if (*expression == '.') {  // the text begins with a "." that begins no number
        return b_.EntryFail(kSyntaxError, static_cast<int>(expression - ERANC), false);
      }
      return b_.EntryFail(kEmptyExpression, Position(), false);
    }
    if (const int err = Level1()) return b_.Stopped(err);
    if (*expression != '\0' || token[0] != '\0') {  // text left over
      return b_.EntryFail(TokenIs('(') || TokenIs(')') ? kUnbalancedParenthesis : kSyntaxError,
                          Position(), true);
    }
    return b_.Succeed();
  }

 private:
  using NameText = std::array<char, kNameChars + 1>;

  static NameText CurrentName() {
    NameText name{};
    std::memcpy(name.data(), token.data(), name.size() - 1);
    return name;
  }

  int Nested() {
    ++nesting_;
    const int code = Level1();
    --nesting_;
    return code;
  }

  // assignment := NAME "=" [sum] | sum
  int Level1() {
    if (type != NAME || *expression != '=') return Level2();
    const NameText name = CurrentName();
    b_.Next();  // the "="
    b_.Next();
    if (token[0] == '\0') return b_.Delete(name.data());  // nothing follows the "="
    if (const int err = Level2()) return err;
    return b_.Store(name.data());
  }

  // sum := product {("+" | "-") product}
  int Level2() {
    if (const int err = Level3()) return err;
    while (TokenIs('+') || TokenIs('-')) {
      const char op = static_cast<char>(token[0]);
      b_.Next();
      if (const int err = Level3()) return err;
      if (const int err = b_.Binary(op)) return err;
    }
    return kNoError;
  }

  // product := power {("*" | "/" | "%") power}
  int Level3() {
    if (const int err = Level4()) return err;
    while (TokenIs('*') || TokenIs('/') || TokenIs('%')) {
      const char op = static_cast<char>(token[0]);
      b_.Next();
      if (const int err = Level4()) return err;
      if (const int err = b_.Binary(op)) return err;  // a zero divisor fails here
    }
    return kNoError;
  }

  // power := signed {"^" signed}
  int Level4() {
    if (const int err = Level5()) return err;
    while (TokenIs('^')) {
      b_.Next();
      if (const int err = Level5()) return err;
      if (const int err = b_.Binary('^')) return err;
    }
    return kNoError;
  }

  // signed := ["+" | "-"] primary
  int Level5() {
    const bool negate = TokenIs('-');
    if (negate || TokenIs('+')) b_.Next();
    if (const int err = Level6()) return err;
    return negate ? b_.Negate() : kNoError;
  }

  // "(" assignment ")"
  int Parenthesised() {
    if (nesting_ >= kMaxNesting) return b_.Fail(kSyntaxError, nullptr);
    b_.Next();
    if (TokenIs(')')) return b_.Fail(kMissingArgument, nullptr);
    if (const int err = Nested()) return err;
    if (!TokenIs(')')) return b_.Fail(kUnbalancedParenthesis, nullptr);
    b_.Next();
    return kNoError;
  }

  // NAME "(" assignment {"," assignment} ")"
  int FunctionCall() {
    const FUNCTION* const f = FindFunction();
    if (f == nullptr) return b_.Fail(kUnrecognizedFunction, nullptr);
    b_.Next();  // the "(" is now the current token
    if (nesting_ >= kMaxNesting) return b_.Fail(kSyntaxError, nullptr);
    const bool reserved = b_.Empty();
    if (reserved) b_.Reserve();
    int count = 0;
    do {
      b_.Next();
      if (TokenIs(')') || TokenIs(',')) return b_.Fail(kMissingArgument, nullptr);
      if (const int err = Nested()) return err;
      ++count;
    } while (count < kMaxArgs && TokenIs(','));
    if (!TokenIs(')')) return b_.Fail(kUnbalancedParenthesis, nullptr);
    b_.Next();
    if (count != f->args) return b_.Fail(kWrongNumberOfArguments, f);
    return b_.Call(*f, reserved);
  }

  // primary := "(" assignment ")" | NUMBER | NAME "(" assignment {"," assignment} ")" | NAME
  int Level6() {
    if (TokenIs('(')) return Parenthesised();
    if (type == NUMBER) {
      if (const int err = b_.Number(NumberTokenValue())) return err;
      b_.Next();
      return kNoError;
    }
    if (type == NAME && *expression == '(') return FunctionCall();
    if (type == NAME) {
      if (const int err = b_.Load()) return err;
      b_.Next();
      return kNoError;
    }
    return b_.Fail(kSyntaxError, nullptr);
  }

  Backend& b_;
  int nesting_ = 0;  // parentheses and calls open around the current token
};

}  // namespace evald
