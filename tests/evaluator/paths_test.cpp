// EvaluateD's paths against the frozen reference evaluator. Each case is a
// sequence of texts, run from the same starting state by the reference, then
// by EvaluateD computing as it reads, compiled (every text compiled on first
// sight, so a repeated text runs its stored form) and as EvaluateD chooses;
// after every text all must agree on everything an evaluation leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "evald.h"
#include "evald_assign.h"
#include "evald_internal.h"
#include "evaluation_paths.h"
#include "text_maker.h"

namespace {

using evaluation_paths::Describe;
using evaluation_paths::Observe;
using evaluation_paths::Observed;
using evaluation_paths::RunAll;
using evaluation_paths::TextMaker;
using evaluation_paths::Way;

// Runs the sequence every way; true when all agree after every text.
bool Agree(const std::vector<std::string>& texts) {
  const std::vector<Observed> reference = RunAll(texts, Way::kReference);
  for (const Way way : {Way::kDirect, Way::kCompiled, Way::kAutomatic}) {
    const std::vector<Observed> other = RunAll(texts, way);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (other[i] == reference[i]) continue;
      ADD_FAILURE() << evaluation_paths::Name(way) << " path differs at text " << i << " \""
                    << texts[i] << "\"\n  reference: " << Describe(reference[i]) << "\n  "
                    << evaluation_paths::Name(way) << ": " << Describe(other[i]);
      return false;
    }
  }
  return true;
}

// A text as a point of the tool sees it, evaluated three times so that the
// compiled form is made and then run from the cache on every path.
bool AgreeAtAPoint(const std::string& text) {
  return Agree({"x=-12.00", "y=34.00", text, text, "y=35.00", text});
}

TEST(EvaluationPaths, AgreeOnTheFuzzCorpus) {
  const std::filesystem::path corpus =
      std::filesystem::path(VORTAPIX_SOURCE_DIR) / "fuzz" / "corpus" / "evaluate";
  int texts = 0;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = bytes.substr(0, bytes.find('\0'));  // as the evaluator sees it
    ASSERT_TRUE(AgreeAtAPoint(text)) << file.path().filename();
    ++texts;
  }
  EXPECT_GT(texts, 100);
}

// Every `code` span of the language guide, docs/expressions.md.
std::vector<std::string> GuideExamples() {
  std::ifstream in(std::filesystem::path(VORTAPIX_SOURCE_DIR) / "docs" / "expressions.md");
  const std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> examples;
  for (std::size_t open = guide.find('`'); open != std::string::npos;
       open = guide.find('`', open + 1)) {
    const std::size_t close = guide.find('`', open + 1);
    examples.push_back(guide.substr(open + 1, close - open - 1));
    open = close;
  }
  return examples;
}

TEST(EvaluationPaths, AgreeOnEveryExampleOfTheLanguageGuide) {
  const std::vector<std::string> examples = GuideExamples();
  ASSERT_GT(examples.size(), 50u);
  for (const std::string& example : examples) ASSERT_TRUE(AgreeAtAPoint(example)) << example;
  ASSERT_TRUE(Agree(examples));  // all in one run, each seeing what the earlier ones left
}

TEST(EvaluationPaths, AgreeOnGrammarGeneratedTexts) {
  TextMaker maker(2024);
  for (int i = 0; i < 20'000; ++i) {
    const std::string text = maker.Text();
    ASSERT_TRUE(AgreeAtAPoint(text)) << text;
  }
}

TEST(EvaluationPaths, AgreeOnRandomSequencesThatCarryState) {
  TextMaker maker(77);
  std::mt19937 random(78);
  const std::vector<std::string> pool = {"a=1",
                                         "a=",
                                         "a",
                                         "b=a*2",
                                         "b=",
                                         "Pi=3",
                                         "Pi=",
                                         "Pi*2",
                                         "ans=5",
                                         "ans=",
                                         "ans+1",
                                         "x=-160.00",
                                         "y=100.00",
                                         "x/10+y",
                                         "c=b/a",
                                         "r=rnd(3)",
                                         "2+rnd(1.5)-abs(r)/3",
                                         "a=b=",
                                         "(a=1)+$",
                                         "sqrt(a-2)"};
  for (int i = 0; i < 3'000; ++i) {
    std::vector<std::string> texts;
    for (int j = 0; j < 10; ++j) {
      texts.push_back(j % 3 == 2 ? maker.Text() : pool[random() % pool.size()]);
    }
    ASSERT_TRUE(Agree(texts));
  }
}

struct SequenceCase {
  const char* name;
  std::vector<std::string> texts;
};

TEST(EvaluationPaths, AgreeOnSequencesThatCarryState) {
  const SequenceCase cases[] = {
      {"deletion", {"a=5", "a+1", "a=", "a+1", "a=.", "a=5", "a+1"}},
      {"variable hiding a constant", {"Pi*2", "Pi=3", "Pi*2", "Pi=", "Pi*2"}},
      {"variable named ans", {"ans+1", "ans=5", "1+1", "ans+1", "ans=", "ans+1"}},
      {"slots reused lowest first", {"a=1", "b=2", "c=3", "c+b", "a=", "c=4", "c+b", "a=9", "c+b"}},
      {"rnd draws in order",
       {"rnd(10)*rnd(2)", "r=rnd(3)", "2+rnd(1.5)-abs(r)/3", "rnd(10)*rnd(2)", "sin(rnd(1),rnd(1))",
        "sin(rnd(1),rnd(1))", "rnd(0)/0", "rnd(0)/0"}},
      {"assignment kept before a failure", {"(a=1)+$", "a", "b=(a=2)/0", "a+b", "b=(a=2)/0"}},
      {"math error", {"sqrt(-4)+1", "5+sqrt(a-1)", "a=0", "5+sqrt(a-1)", "a=2", "5+sqrt(a-1)"}},
      {"partial results", {"3*(2+q)", "sin(2+q)", "-(2+q)", "6/0", "2*3+q", "q=1", "3*(2+q)"}},
      {"wrong argument count keeps the name", {"cos(1,2,3)", "x", "cos(1,2,3)"}},
      {"a name and its operator in one step",
       {"q*q+1", "2+q/10", "(q)^2-q", "q=3", "q*q+1", "2+q/10", "(q)^2-q", "q=", "1-q*(q)"}},
  };
  for (const SequenceCase& c : cases) EXPECT_TRUE(Agree(c.texts)) << c.name;
}

// The variable table with 49 and then 50 names in use, and texts that assign,
// delete and read around its limit.
TEST(EvaluationPaths, AgreeAtTheVariableLimit) {
  std::vector<std::string> texts;
  for (int i = 0; i < 48; ++i) texts.push_back("v" + std::to_string(i) + "=" + std::to_string(i));
  const std::vector<std::string> around_the_limit = {
      "v48=48",  "new=1", "new+v48", "new=2",   "other=3",   "other", "v10=77", "new=",
      "other=3", "v0=",   "new=4",   "other=5", "new+other", "v48=",  "new=6"};
  for (int round = 0; round < 2; ++round) {
    texts.insert(texts.end(), around_the_limit.begin(), around_the_limit.end());
  }
  EXPECT_TRUE(Agree(texts));
}

// Numbers are read once when compiling; that too must not follow the locale.
TEST(EvaluationPaths, AgreeUnderADecimalCommaLocale) {
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    if ((chosen = std::setlocale(LC_ALL, name)) != nullptr) break;
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const bool agree = Agree({"1.5+0.25", "1.5+0.25", "2.5E-3*1e+3", "2.5E-3*1e+3", "x=.5", "x"});
  const std::vector<Observed> compiled = RunAll({"1.5+0.25", "1.5+0.25"}, Way::kCompiled);
  std::setlocale(LC_ALL, "C");
  EXPECT_TRUE(agree);
  EXPECT_EQ(compiled[1].result, std::bit_cast<std::uint64_t>(1.75));
}

// The tool's coordinates go in through AssignNumber instead of the text
// "x=%.2f"; both must leave the same variables and "ans" and give the same
// code, also with the table full (a new name refused, an existing one taken).
TEST(AssignNumber, DoesWhatEvaluatingTheAssignmentTextDoes) {
  const std::vector<std::vector<std::string>> setups = {
      {},
      {"a=1", "x=2", "a="},  // x may move to a lower slot
      {"ans=7"},
  };
  std::vector<std::string> full;
  for (int i = 0; i < evald::kVarSlots; ++i) full.push_back("v" + std::to_string(i) + "=1");
  std::vector<std::string> full_with_x = full;
  full_with_x.back() = "x=1";
  for (const double value : {-160.0, 159.0, 0.0, -0.0, 100.0, -99.0, 123456789.0, -999999999.0}) {
    for (const auto& setup : {setups[0], setups[1], setups[2], full, full_with_x}) {
      char text[16];
      std::snprintf(text, sizeof text, "x=%.2f", value);
      std::vector<std::string> texts = setup;
      texts.emplace_back(text);
      const Observed by_text = RunAll(texts, Way::kReference).back();

      RunAll(setup, Way::kReference);
      const int code = AssignNumber("x", value);
      const std::uint64_t ans = std::bit_cast<std::uint64_t>(evald::Consts[0].value);
      const Observed by_value = Observe("0*0");  // for the variables
      EXPECT_EQ(code, by_text.code) << text;
      EXPECT_EQ(ans, by_text.ans) << text;
      EXPECT_EQ(by_value.var_names, by_text.var_names) << text;
      EXPECT_EQ(by_value.var_values, by_text.var_values) << text;
    }
  }
}

TEST(AssignNumber, SetsAnsOnlyWhenStored) {
  ClearAllVars();
  evald::Consts[0].value = 5;
  EXPECT_EQ(AssignNumber("x", -0.0), 0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(evald::Consts[0].value),
            std::bit_cast<std::uint64_t>(-0.0));
  for (int i = 0; i < evald::kVarSlots - 1; ++i) {
    const double one = 1;
    SetValue(("v" + std::to_string(i)).c_str(), &one);
  }
  EXPECT_EQ(AssignNumber("y", 3), kMaxVariablesExceeded);
  EXPECT_TRUE(std::signbit(evald::Consts[0].value));  // unchanged
  EXPECT_EQ(AssignNumber("x", 4), 0);
  EXPECT_EQ(evald::Consts[0].value, 4);
}

}  // namespace
