/*
 * Checks how names resolve to constants and variables, and which slot of the fixed-size variable
 * table each name takes. The table is driven both by evaluated assignments and by direct SetValue
 * and ClearVar calls, then read back through evaluation, GetValue or the raw slots. A variable is
 * found before a constant of the same name, and successful evaluations also write ans, so the
 * order of calls within a test matters. The last test replays random operations on a simple model
 * and compares all slots after each one.
 */
#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "evaluator_fixture.h"
#include "screen.h"

namespace {

// Reads through GetValue rather than an evaluation, so looking at a value leaves ans as it was.
double ValueOf(const char* name) {
  double value = -99;
  EXPECT_EQ(GetValue(name, &value), 1) << name;
  return value;
}

std::string SlotName(int slot) { return evald::Vars[static_cast<std::size_t>(slot)].name; }

// Each listed constant reads its listed value, GetConst walks the same
// names, and the few whose values come from elsewhere hold them.
TEST_F(EvaluatorTest, ListedConstantsReadTheirValues) {
  const std::span<const CONSTANT> constants = BuiltinConstants();
  ASSERT_FALSE(constants.empty());
  EXPECT_STREQ(constants[0].name, "ans");
  int i = 0;
  for (const CONSTANT& c : constants) {
    EXPECT_STREQ(GetConst(i++), c.name);
    EXPECT_NE(std::string(c.meaning), "") << c.name;
    // ans is read first, while it still holds the 0 from SetUp; the evaluations that follow
    // overwrite it.
    EXPECT_EQ(Evaluate(c.name).value, c.value) << c.name;
  }
  EXPECT_STREQ(GetConst(i), "");
  EXPECT_EQ(ValueOf("scw"), kScreenWidth);
  EXPECT_EQ(ValueOf("sch"), kScreenHeight);
  // Compared exactly, so the order of the factors matters: another order could round to a
  // different last bit.
  EXPECT_EQ(ValueOf("mu0"), 4 * ValueOf("Pi") * 1e-7);
}

TEST_F(EvaluatorTest, InfinityIsALargeFiniteNumber) {
  const double infinity = ValueOf("Infinity");
  EXPECT_TRUE(std::isfinite(infinity));
  EXPECT_LT(infinity, DBL_MAX);
  // Doubling overflows, so the constant lies above half of DBL_MAX although it is finite.
  EXPECT_TRUE(std::isinf(Evaluate("Infinity*2").value));
}

TEST_F(EvaluatorTest, VariableHidesConstantUntilDeleted) {
  EXPECT_EQ(Evaluate("Pi=3").code, 0);
  EXPECT_EQ(Evaluate("Pi").value, 3);
  // An assignment with nothing after the = deletes the variable, which lets the constant show
  // again.
  EXPECT_EQ(Evaluate("Pi=").code, 0);
  EXPECT_EQ(Evaluate("Pi").value, 3.141592653589793);

  EXPECT_EQ(ClearVar("Pi"), 0);  // constants cannot be deleted
  EXPECT_EQ(ValueOf("Pi"), 3.141592653589793);
}

TEST_F(EvaluatorTest, VariableNamedAnsHidesTheResultsStillWrittenToTheConstant) {
  Evaluate("ans=5");
  // Sets the constant ans to 2 while the variable stays 5. Reading ans then yields the variable's
  // 5 and, as a success, writes that 5 to the constant.
  Evaluate("1+1");
  EXPECT_EQ(Evaluate("ans").value, 5);
  EXPECT_EQ(evald::Consts[0].value, 5);  // written by "ans" itself, the last success
  // Deleting gives 0 and stores it as the latest result, so the constant uncovered by the deletion
  // reads 0 and not 5.
  EXPECT_EQ(Evaluate("ans=").value, 0);
  EXPECT_EQ(Evaluate("ans").value, 0);
}

TEST_F(EvaluatorTest, NamesAreCaseSensitiveAndCutToTwentyCharacters) {
  EXPECT_EQ(Evaluate("pi").code, 4);
  Evaluate("pi=1");
  EXPECT_EQ(Evaluate("pi").value, 1);
  EXPECT_EQ(Evaluate("PI").code, 4);

  Evaluate("abcdefghijklmnopqrstuvwxyz=7");
  // pi already holds slot 0, so the long name lands in slot 1, cut after the t.
  EXPECT_EQ(SlotName(1), "abcdefghijklmnopqrst");
  EXPECT_EQ(Evaluate("abcdefghijklmnopqrstXYZ").value, 7);
}

TEST_F(EvaluatorTest, SetValueStoresALongNameByItsFirstTwentyCharacters) {
  const double seven = 7;
  ASSERT_EQ(SetValue("abcdefghijklmnopqrstuvwxyz", &seven), 1);
  double value = -1;
  // GetValue does not cut the name it is given, so all 26 letters match no stored name.
  EXPECT_EQ(GetValue("abcdefghijklmnopqrstuvwxyz", &value), 0);
  EXPECT_EQ(value, -1);  // left as it was
  EXPECT_EQ(ValueOf("abcdefghijklmnopqrst"), 7);
}

TEST_F(EvaluatorTest, EmptyNameIsNeverFound) {
  double value = -1;
  EXPECT_EQ(GetValue("", &value), 0);
  EXPECT_EQ(value, -1);
}

TEST_F(EvaluatorTest, FreedSlotsAreReusedLowestFirst) {
  const double one = 1;
  SetValue("a", &one);
  SetValue("b", &one);
  SetValue("c", &one);
  EXPECT_EQ(ClearVar("a"), 1);
  EXPECT_EQ(ClearVar("a"), 0);
  EXPECT_EQ(SlotName(0), "");
  EXPECT_EQ(evald::Vars[0].value, 0);

  const double two = 2;
  SetValue("c", &two);  // reassigning frees the old slot first, so c moves down
  EXPECT_EQ(SlotName(0), "c");
  EXPECT_EQ(SlotName(1), "b");
  EXPECT_EQ(SlotName(2), "");
  EXPECT_EQ(ValueOf("c"), 2);
}

TEST_F(EvaluatorTest, FullTableTakesOnlyNamesItHolds) {
  for (int i = 0; i < evald::kVarSlots; ++i) {
    const std::string name = "v" + std::to_string(i);
    const double value = i;
    ASSERT_EQ(SetValue(name.c_str(), &value), 1);
  }
  // With no slot free, a name already in the table is overwritten where it stands.
  EXPECT_EQ(Evaluate("v10=77").code, 0);
  EXPECT_EQ(ValueOf("v10"), 77);

  const Outcome out = Evaluate("new=1");
  EXPECT_EQ(out.code, 5);
  EXPECT_EQ(out.position, 4);
  EXPECT_EQ(Evaluate("new").code, 4);
  const double one = 1;
  EXPECT_EQ(SetValue("other", &one), 0);
}

TEST_F(EvaluatorTest, ClearAllVarsKeepsConstantsAndAns) {
  Evaluate("q=4");
  Evaluate("Pi=1");
  ClearAllVars();
  EXPECT_EQ(Evaluate("q").code, 4);
  EXPECT_EQ(ValueOf("Pi"), 3.141592653589793);
  // The 1 comes from Pi=1, the last success; the failed q leaves ans alone.
  EXPECT_EQ(ValueOf("ans"), 1);
  for (const auto& slot : evald::Vars) {
    EXPECT_EQ(slot.name[0], '\0');
    EXPECT_EQ(slot.value, 0);
  }
}

TEST_F(EvaluatorTest, VariablesPersistBetweenEvaluations) {
  Evaluate("x=-160.00");
  Evaluate("y=100.00");
  EXPECT_EQ(Evaluate("ans").value, 100);
  EXPECT_EQ(Evaluate("x/10+y").value, 84);
}

// The variable table as plain linear scans from slot 0 over names and values.
class TableModel {
 public:
  // Returns 1 when stored and 0 when the table is full and lacks the name. An existing name moves
  // only to a free slot below its own: with slot 0 free and c in slot 2, c goes to slot 0; with
  // none free below, it keeps its slot.
  int Set(const std::string& name, double value) {
    const int old = Find(name);
    int free = -1;
    for (int i = 0; i < (old >= 0 ? old : evald::kVarSlots) && free < 0; ++i) {
      if (slots_[static_cast<std::size_t>(i)].name.empty()) free = i;
    }
    if (free < 0) {
      if (old < 0) return 0;
      slots_[static_cast<std::size_t>(old)].value = value;
      return 1;
    }
    if (old >= 0) slots_[static_cast<std::size_t>(old)] = {};
    // Find compares the uncut name, so setting a 26-letter name again does not find its cut form
    // and takes another free slot. An empty name leaves its value in a slot that still counts as
    // free.
    slots_[static_cast<std::size_t>(free)] = {name.substr(0, kNameChars), value};
    return 1;
  }
  // When a name is stored twice, only the copy in the lower slot goes.
  int Clear(const std::string& name) {
    const int old = Find(name);
    if (old < 0) return 0;
    slots_[static_cast<std::size_t>(old)] = {};
    return 1;
  }
  void ClearAll() { slots_ = {}; }

  void ExpectMatchesTable(int op) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      ASSERT_EQ(SlotName(static_cast<int>(i)), slots_[i].name)
          << "slot " << i << " after op " << op;
      ASSERT_EQ(evald::Vars[i].value, slots_[i].value) << "slot " << i << " after op " << op;
    }
  }

 private:
  struct Slot {
    std::string name;
    double value = 0;
  };
  // Gives the lowest matching slot or -1. Free slots have empty names, so without the check an
  // empty name would match one of them.
  int Find(const std::string& name) const {
    for (int i = 0; i < evald::kVarSlots; ++i) {
      if (!name.empty() && slots_[static_cast<std::size_t>(i)].name == name) return i;
    }
    return -1;
  }
  std::array<Slot, evald::kVarSlots> slots_{};
};

// Random runs of sets, deletions and evaluations over more names than the
// table holds: names that share a first character, long names cut to twenty
// characters (so one name may be stored twice), and the empty name.
TEST_F(EvaluatorTest, SetValueAndClearVarKeepTheTableOfLinearScans) {
  std::vector<std::string> names = {"x",
                                    "y",
                                    "xx",
                                    "x1",
                                    "A",
                                    "a",
                                    "abcdefghijklmnopqrst",
                                    "abcdefghijklmnopqrstuvwxyz",
                                    "abcdefghijklmnopqrstu",
                                    ""};
  // Adds v0 to v59 to the ten names above.
  for (int i = 0; names.size() < 70; ++i) names.push_back("v" + std::to_string(i));
  TableModel model;
  // The fixed seed and plain remainders make the run the same everywhere, so an op number in a
  // failure can be reproduced.
  std::mt19937 random(21);
  for (int op = 0; op < 40000; ++op) {
    const std::string& name = names[random() % names.size()];
    const double value = static_cast<double>(random() % 1000);
    // Of 100 kinds, 70 set, 15 delete, 14 assign by text and 1 clears everything, so the table has
    // time to fill up between clears.
    const unsigned kind = random() % 100;
    if (kind < 70) {
      ASSERT_EQ(SetValue(name.c_str(), &value), model.Set(name, value)) << name << " op " << op;
    } else if (kind < 85) {
      ASSERT_EQ(ClearVar(name.c_str()), model.Clear(name)) << name << " op " << op;
    } else if (kind < 99) {
      // An assignment through the evaluator, compiled once the text is seen
      // again; the tokenizer keeps a name's first twenty characters.
      const std::string assigned = name.empty() ? "q" : name.substr(0, kNameChars);
      // Values run only from 0 to 6, so the same texts come back. The model gets the cut name
      // here, which it can find again, unlike the long names passed to SetValue.
      const std::string text = assigned + "=" + std::to_string(op % 7);
      const int expected = model.Set(assigned, static_cast<double>(op % 7));
      ASSERT_EQ(Evaluate(text).code == 0, expected == 1) << text << " op " << op;
    } else {
      ClearAllVars();
      model.ClearAll();
    }
    model.ExpectMatchesTable(op);
  }
}

}  // namespace
