/*
 * Drives the tokenizer alone, without an evaluator, through the state it shares with its callers:
 * the read position, the current token with its type, and the error fields. Start points that
 * state at a text and has to come before the first GetToken of a case. Each GetToken then replaces
 * the current token and leaves the read position at the next character that is not a blank. The
 * tests check both, since the reference evaluator looks at that character to tell an assignment or
 * a call from a plain name.
 */
#include <string>
#include <utility>
#include <vector>

#include "evaluator_fixture.h"

namespace {

using evald::DELIMITER;
using evald::NAME;
using evald::NONE;
using evald::NUMBER;

using Token = std::pair<int, std::string>;

// Copies the text up to its null, so the result outlasts the next GetToken, which reuses the
// buffer.
std::string CurrentToken() { return reinterpret_cast<const char*>(evald::token.data()); }

// ERANC marks the start from which error positions count, so it has to move together with
// expression. The pointer is kept and not the characters: the text must outlive the reading.
void Start(const char* text) {
  evald::expression = evald::ERANC = text;
  evald::ERRNUM = 0;
}

// Every token up to the first empty one (the end, or a "." that begins no
// number, which the tokenizer never moves past).
std::vector<Token> Tokens(const char* text) {
  Start(text);
  std::vector<Token> tokens;
  for (;;) {
    evald::GetToken();
    if (evald::token[0] == '\0') break;
    tokens.emplace_back(evald::type, CurrentToken());
  }
  return tokens;
}

struct TokenCase {
  const char* text;
  std::vector<Token> tokens;
};

TEST(Tokenizer, SplitsTextIntoTokens) {
  // An exponent belongs to a number when digits follow it: "2e+x" gives "2", "e", "+" and "x",
  // while "1e+7" is one token. A second "." starts a new number, so "1.2.3" splits into "1.2" and
  // ".3". A character of no known kind becomes a token of type NONE, and reading goes on after it.
  const TokenCase cases[] = {{"+-*/%^(),=",
                              {{DELIMITER, "+"},
                               {DELIMITER, "-"},
                               {DELIMITER, "*"},
                               {DELIMITER, "/"},
                               {DELIMITER, "%"},
                               {DELIMITER, "^"},
                               {DELIMITER, "("},
                               {DELIMITER, ")"},
                               {DELIMITER, ","},
                               {DELIMITER, "="}}},
                             {" \t2 \t", {{NUMBER, "2"}}},
                             {"12 1. .5 2.5E-3 1e+7 7E2",
                              {{NUMBER, "12"},
                               {NUMBER, "1."},
                               {NUMBER, ".5"},
                               {NUMBER, "2.5E-3"},
                               {NUMBER, "1e+7"},
                               {NUMBER, "7E2"}}},
                             {"2e", {{NUMBER, "2"}, {NAME, "e"}}},
                             {"2e+x", {{NUMBER, "2"}, {NAME, "e"}, {DELIMITER, "+"}, {NAME, "x"}}},
                             {"0x1F", {{NUMBER, "0"}, {NAME, "x1F"}}},
                             {"1.2.3", {{NUMBER, "1.2"}, {NUMBER, ".3"}}},
                             {"2.5E-3x", {{NUMBER, "2.5E-3"}, {NAME, "x"}}},
                             {"e0 2e0", {{NAME, "e0"}, {NUMBER, "2e0"}}},
                             {"PI Pi pi", {{NAME, "PI"}, {NAME, "Pi"}, {NAME, "pi"}}},
                             {"x_1", {{NAME, "x"}, {NONE, "_"}, {NUMBER, "1"}}},
                             {"a\r\n", {{NAME, "a"}, {NONE, "\r"}, {NONE, "\n"}}},
                             {"\xE9", {{NONE, "\xE9"}}},
                             {"abcdefghijklmnopqrstuvwxy+1",
                              {{NAME, "abcdefghijklmnopqrst"}, {DELIMITER, "+"}, {NUMBER, "1"}}},
                             {"2.", {{NUMBER, "2."}}},
                             {"3.x", {{NUMBER, "3."}, {NAME, "x"}}}};
  for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
}

// Without the skipping, the "=" of "ab1 = 3" would be hidden behind a blank and the evaluator
// would take ab1 for a value.
TEST(Tokenizer, SkipsBlanksAfterTheTokenSoLookaheadSeesTheNextCharacter) {
  Start("ab1 = 3");
  evald::GetToken();
  EXPECT_EQ(evald::type, NAME);
  EXPECT_EQ(CurrentToken(), "ab1");
  EXPECT_EQ(*evald::expression, '=');

  Start("sin (");
  evald::GetToken();
  EXPECT_EQ(*evald::expression, '(');
}

// If reading stopped at the twentieth letter, the remaining "uvwxy" would come out as a second
// name.
TEST(Tokenizer, LongNameIsConsumedWholeButKeepsTwentyCharacters) {
  const char* text = "abcdefghijklmnopqrstuvwxy";
  Start(text);
  evald::GetToken();
  EXPECT_EQ(CurrentToken(), "abcdefghijklmnopqrst");
  EXPECT_EQ(evald::expression, text + 25);
}

// The token keeps 30 of the 200 digits. The other 170 are read past, or they would follow as
// further numbers.
TEST(Tokenizer, LongNumberIsConsumedWholeWithoutOverrunningTheToken) {
  const std::string digits(200, '7');
  Start(digits.c_str());
  evald::GetToken();
  EXPECT_EQ(evald::type, NUMBER);
  EXPECT_EQ(CurrentToken(), std::string(30, '7'));
  EXPECT_EQ(*evald::expression, '\0');
}

// The type NUMBER tells this empty token from the one at the end of the text, which has type NONE.
// The second round shows that another call gives the same result.
TEST(Tokenizer, DotThatBeginsNoNumberIsAnEmptyNumberAndStaysUnread) {
  const char* text = ".x";
  Start(text);
  for (int i = 0; i < 2; ++i) {
    evald::GetToken();
    EXPECT_EQ(evald::type, NUMBER);
    EXPECT_EQ(CurrentToken(), "");
    EXPECT_EQ(evald::expression, text);
  }
}

// The first call takes the "7" and both blanks, which puts the read position on the null at text +
// 3.
TEST(Tokenizer, EndOfTextGivesEmptyTokensWithoutMoving) {
  const char* text = "7  ";
  Start(text);
  evald::GetToken();
  for (int i = 0; i < 2; ++i) {
    evald::GetToken();
    EXPECT_EQ(evald::type, NONE);
    EXPECT_EQ(CurrentToken(), "");
    EXPECT_EQ(evald::expression, text + 3);
  }
}

// The tokenizer records the error itself, before a parser has seen the token. Positions count from
// zero at the start of the text.
TEST(Tokenizer, UnrecognisedCharacterIsRecordedAsSyntaxError) {
  Start("_x");
  evald::GetToken();
  EXPECT_EQ(evald::type, NONE);
  EXPECT_EQ(CurrentToken(), "_");
  EXPECT_EQ(evald::ERRNUM, 1);
  EXPECT_EQ(evald::ERPOS, 0);
  EXPECT_STREQ(evald::ERTOK.data(), "_");

  Start("ab  $  ");
  evald::GetToken();
  evald::GetToken();
  EXPECT_EQ(evald::ERPOS, 4);  // the "$" itself, not the blanks after it
}

}  // namespace
