// Random expression texts drawn from the grammar, for the differential tests.
#pragma once

#include <array>
#include <cstddef>
#include <random>
#include <string>

namespace evaluation_paths {

// Random texts from the grammar, with now and then a fault: a stray or
// missing character, too many or too few arguments, an unknown name.
class TextMaker {
 public:
  // The seed fixes the sequence of texts for one build. Another compiler may give others, since
  // the operands of + may draw in either order.
  explicit TextMaker(unsigned seed) : random_(seed) {}

  std::string Text() {
    std::string text = Assignment(0);
    if (Chance(8)) Damage(text);
    return text;
  }

 private:
  // True once in one_in calls on average; each call takes from random_ and so shifts what follows.
  bool Chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(random_) == 1; }
  template <std::size_t N>
  const char* Pick(const std::array<const char*, N>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }
  std::string Blank() { return Chance(6) ? Pick(std::array{" ", "\t", "  "}) : ""; }

  // assignment := NAME "=" [sum] | sum
  std::string Assignment(int depth) {
    // With nothing after the "=", a whole text such as "x=" deletes the variable, while "(x=)" is
    // a syntax error, because the token there is ")" and not the end.
    if (Chance(5)) {
      const std::string name = Pick(std::array{"a", "b", "x", "Pi", "ans", "sin", "v49"});
      return name + Blank() + "=" + Blank() + (Chance(6) ? "" : Sum(depth));
    }
    return Sum(depth);
  }
  // Each round goes on with a chance of one in three, which averages half a further product and
  // keeps texts short.
  std::string Sum(int depth) {
    std::string text = Product(depth);
    while (Chance(3)) text += Blank() + Pick(std::array{"+", "-"}) + Blank() + Product(depth);
    return text;
  }
  std::string Product(int depth) {
    std::string text = Power(depth);
    while (Chance(3)) text += Blank() + Pick(std::array{"*", "/", "%"}) + Blank() + Power(depth);
    return text;
  }
  std::string Power(int depth) {
    std::string text = Signed(depth);
    while (Chance(5)) text += Blank() + "^" + Blank() + Signed(depth);
    return text;
  }
  std::string Signed(int depth) {
    return (Chance(5) ? Pick(std::array{"-", "+"}) : "") + Blank() + Primary(depth);
  }
  std::string Primary(int depth) {
    // Beyond depth 4 a number or name is left to choose, which ends the recursion: at most five
    // parentheses or calls nest.
    const int kind = std::uniform_int_distribution<int>(0, depth > 4 ? 1 : 3)(random_);
    if (kind == 0) {
      return Pick(std::array{"0", "2", "10", "1.", ".5", "2.5E-3", "1e400", "1e-400", "160.00",
                             "0.0", "3", "99999999999999999999", "7"});
    }
    if (kind == 1) {
      // The 26 letters exceed the twenty a token keeps.
      return Pick(std::array{"x", "y", "a", "b", "Pi", "ans", "e", "Infinity", "q", "sin",
                             "abcdefghijklmnopqrstuvwxyz", "v0", "v48"});
    }
    if (kind == 2) return "(" + Blank() + Assignment(depth + 1) + Blank() + ")";
    std::string call = std::string(Pick(std::array{"sin", "sqrt", "rnd", "atan", "abs", "sgn",
                                                   "csc", "ln", "Sin", "foo"})) +
                       Blank() + "(";
    // Zero gives "()", and six is one more than the reference evaluator's Call can pass.
    const int args = Chance(6) ? std::uniform_int_distribution<int>(0, 6)(random_) : 1;
    for (int i = 0; i < args; ++i) call += (i > 0 ? "," : "") + Assignment(depth + 1);
    return call + ")";
  }
  void Damage(std::string& text) {
    // The end of the text is a place to insert but not to erase, so a draw of text.size() inserts.
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random_);
    if (Chance(2) && at < text.size()) {
      text.erase(at, 1);
    } else {
      text.insert(at, Pick(std::array{"$", "_", ".", "(", ")", ",", "=", "\n", "e", " "}));
    }
  }

  std::mt19937 random_;
};

}  // namespace evaluation_paths
