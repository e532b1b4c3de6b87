// Compiled forms of expression texts. When EvaluateD meets a text again, the
// grammar (evald_grammar.h) reads it once more over a back end that records
// a short list of steps for a stack of values instead of computing; later
// calls with the same text run the steps. The steps do what computing at
// once does, observably:
// - They compute in the same order: operands left to right, a call after its
//   arguments, an assignment after its right side, rnd's draws included.
// - stack[0] is the caller's result and every operand starts in a fresh slot,
//   so a failure leaves there what the direct evaluator's result holds at that
//   moment. A call that begins the text therefore takes stack[0] for its
//   result (kReserve) and reads its argument from the slot above; any other
//   call replaces its argument by its result. A number that is a binary
//   operator's whole right operand travels in the operator's step instead,
//   and so does a name after +, -, * and ^ (their steps have no check of
//   their own, so they fail where the name's load would); a negated number
//   is pushed negative.
// - Names are looked up at run time in Vars and then Consts; the entries
//   found are remembered only while vars_layout stays the same, which a run
//   checks when it starts and after each step that may change it. Creation order, a
//   variable hiding a constant, deletion and "ans" behave as they do directly.
// - The checks that depend on values (a zero divisor, an unknown name, a full
//   variable table, a function's own error) are steps that fail with the
//   position recorded when compiling. An error found from the text alone is a
//   kFail step at the point where the direct evaluator finds it.
// - The parse state ends as the direct evaluator leaves it: after a success
//   through the bytes the tokenizer last wrote into `token`, after a failure by
//   reading the text's tokens again up to where the evaluation stopped.
// - Each kind of step (Op) is declared once, a row of kStepKinds holding its
//   facts, from which the compiler derives the fused steps and the stack's
//   depth; RunSteps (evald_steps.h) is the one loop over the steps that the
//   run at one point and the run over columns of points share.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "evald.h"
#include "evald_internal.h"
#include "evald_operations.h"

namespace evald {

inline constexpr std::size_t kMaxTextChars = 255;  // longer texts are always evaluated directly
// Every step but the last consumes at least one character of the text of its own.
inline constexpr std::size_t kMaxSteps = kMaxTextChars + 1;

// The kinds of step. Their facts are the rows of kStepKinds, in this order.
enum class Op : std::uint8_t {
  kNumber,
  kLoad,  // a variable or constant, or fails with kUnknownVariable
  // kLoad of a name that is the whole left operand of an operator whose
  // right operand is the step's number, and that operator: x/10 in one step.
  kLoadAddNumber,
  kLoadSubtractNumber,
  kLoadMultiplyNumber,
  kLoadDivideNumber,
  kLoadPowerNumber,
  kLoadSquare,  // kLoad of a name times itself: x*x
  kNegate,
  kAdd,
  kAddNumber,  // adds the step's number
  kAddName,    // adds a variable or constant, or fails with kUnknownVariable
  kSubtract,
  kSubtractNumber,
  kSubtractName,
  kMultiply,
  kMultiplyNumber,
  kMultiplyName,
  kDivide,        // fails with kDivideByZero
  kDivideNumber,  // divides by the step's number, which is not 0
  kRemainder,     // fails with kDivideByZero
  kPower,
  kPowerNumber,
  kPowerName,
  kReserve,       // the result slot of a call that begins the text
  kCall,          // a function, which fails when it reports a failure
  kCallReserved,  // kCall into the slot below its argument, which kReserve took
  kSquareRoot,    // kCall of the square root, computed in place
  kSquareRootReserved,
  kStore,  // fails with kMaxVariablesExceeded
  kDelete,
  kFail,  // an error found from the text alone
  kSucceed,
};

// Where an operator step takes its right operand from.
enum class Right : std::uint8_t {
  kNone,    // not an operator
  kStack,   // the top value, which it pops
  kNumber,  // the step's number, which the operator does not refuse
  kName,    // the value of the step's name
  kEither,  // the step's number when number_operand is set, which it may refuse; else the stack
};

// What a kind of step is, besides what it computes.
struct StepKind {
  Op op;                        // the row's own kind, so that the order of the rows is checked
  std::int8_t depth = 0;        // values it adds to the stack (kEither: its operand popped)
  bool may_fail = false;        // has a check that depends on values (a call: its function's)
  bool loads = false;           // reads the value of its name: its entry is found before it runs
  bool carries_name = false;    // `name` indexes its name
  bool carries_number = false;  // `number` is its operand (kEither: when number_operand is set)
  // An operator step: its operator, where it takes its right operand from,
  // and whether it pushes its name's value as the left operand first.
  Binary binary = Binary::kAdd;
  Right right = Right::kNone;
  bool loads_left = false;
};

namespace step_kinds {

// The step of an operator with its right operand from `right`: a name may be
// unknown, and a divisor from the stack or a number it may refuse may be 0.
constexpr StepKind Operator(Op op, Binary binary, Right right) {
  const bool takes_name = right == Right::kName;
  const bool pops = right == Right::kStack || right == Right::kEither;
  return {.op = op,
          .depth = static_cast<std::int8_t>(pops ? -1 : 0),
          .may_fail = takes_name || (RefusesZero(binary) && right != Right::kNumber),
          .loads = takes_name,
          .carries_name = takes_name,
          .carries_number = right == Right::kNumber || right == Right::kEither,
          .binary = binary,
          .right = right};
}

// The load of a name fused with the operator and the number that follow it.
constexpr StepKind LoadThen(Op op, Binary binary) {
  return {.op = op,
          .depth = 1,
          .may_fail = true,
          .loads = true,
          .carries_name = true,
          .carries_number = true,
          .binary = binary,
          .right = Right::kNumber,
          .loads_left = true};
}

}  // namespace step_kinds

inline constexpr auto kStepKinds = [] {
  using step_kinds::LoadThen;
  using step_kinds::Operator;
  return std::to_array<StepKind>({
      {.op = Op::kNumber, .depth = 1, .carries_number = true},
      {.op = Op::kLoad, .depth = 1, .may_fail = true, .loads = true, .carries_name = true},
      LoadThen(Op::kLoadAddNumber, Binary::kAdd),
      LoadThen(Op::kLoadSubtractNumber, Binary::kSubtract),
      LoadThen(Op::kLoadMultiplyNumber, Binary::kMultiply),
      LoadThen(Op::kLoadDivideNumber, Binary::kDivide),
      LoadThen(Op::kLoadPowerNumber, Binary::kPower),
      {.op = Op::kLoadSquare, .depth = 1, .may_fail = true, .loads = true, .carries_name = true},
      {.op = Op::kNegate},
      Operator(Op::kAdd, Binary::kAdd, Right::kStack),
      Operator(Op::kAddNumber, Binary::kAdd, Right::kNumber),
      Operator(Op::kAddName, Binary::kAdd, Right::kName),
      Operator(Op::kSubtract, Binary::kSubtract, Right::kEither),
      Operator(Op::kSubtractNumber, Binary::kSubtract, Right::kNumber),
      Operator(Op::kSubtractName, Binary::kSubtract, Right::kName),
      Operator(Op::kMultiply, Binary::kMultiply, Right::kStack),
      Operator(Op::kMultiplyNumber, Binary::kMultiply, Right::kNumber),
      Operator(Op::kMultiplyName, Binary::kMultiply, Right::kName),
      Operator(Op::kDivide, Binary::kDivide, Right::kEither),
      Operator(Op::kDivideNumber, Binary::kDivide, Right::kNumber),
      Operator(Op::kRemainder, Binary::kRemainder, Right::kEither),
      Operator(Op::kPower, Binary::kPower, Right::kEither),
      Operator(Op::kPowerNumber, Binary::kPower, Right::kNumber),
      Operator(Op::kPowerName, Binary::kPower, Right::kName),
      {.op = Op::kReserve, .depth = 1},
      {.op = Op::kCall, .may_fail = true},
      {.op = Op::kCallReserved, .depth = -1, .may_fail = true},
      {.op = Op::kSquareRoot, .may_fail = true},
      {.op = Op::kSquareRootReserved, .depth = -1, .may_fail = true},
      {.op = Op::kStore, .may_fail = true, .carries_name = true},
      {.op = Op::kDelete, .depth = 1, .carries_name = true},
      {.op = Op::kFail, .may_fail = true},
      {.op = Op::kSucceed},
  });
}();
static_assert(kStepKinds.size() == static_cast<std::size_t>(Op::kSucceed) + 1, "a row a kind");
static_assert(std::all_of(kStepKinds.begin(), kStepKinds.end(),
                          [](const StepKind& k) {
                            return &k - kStepKinds.data() == static_cast<int>(k.op) &&
                                   (!k.loads || k.carries_name);
                          }),
              "the rows in the order of Op; a step that reads a name carries it");

constexpr const StepKind& KindOf(Op op) { return kStepKinds[static_cast<std::size_t>(op)]; }

// The operator step of each operator by where it takes its right operand
// from and whether it pushes its name's value first, kFail where there is
// none: looked up, once for all, in the rows.
inline constexpr auto kOperatorSteps = [] {
  constexpr std::size_t kOperators = static_cast<std::size_t>(Binary::kPower) + 1;
  constexpr std::size_t kRights = static_cast<std::size_t>(Right::kEither) + 1;
  std::array<std::array<std::array<Op, 2>, kRights>, kOperators> steps{};
  for (auto& by_right : steps) {
    for (auto& by_load : by_right) by_load.fill(Op::kFail);
  }
  for (const StepKind& k : kStepKinds) {
    if (k.right == Right::kNone) continue;
    steps[static_cast<std::size_t>(k.binary)][static_cast<std::size_t>(k.right)][k.loads_left] =
        k.op;
  }
  return steps;
}();

constexpr Op OperatorStep(Binary binary, Right right, bool loads_left = false) {
  return kOperatorSteps[static_cast<std::size_t>(binary)][static_cast<std::size_t>(right)]
                       [loads_left];
}

struct Step {
  Op op = Op::kFail;
  std::uint8_t code = kNoError;        // kFail: its error
  bool number_operand = false;         // an operator step: its right operand is `number`
  bool clears_result = false;          // kFail: text left over sets the result to 0
  bool entry_check = false;            // kFail: found by the entry itself, which leaves ERRNUM 0
  std::uint16_t name = 0;              // a step that carries a name: index into the form's names
  std::int32_t position = 0;           // the error position when the step fails
  std::int32_t tokens = 0;             // GetToken calls the direct evaluator has made by then
  double number = 0;                   // a step that carries a number: the number
  const FUNCTION* function = nullptr;  // the calls, and kFail of a wrong argument count
  // A step that reads a name: what the name found while vars_layout was the
  // form's `layout`.
  const VARIABLE* entry = nullptr;
};

struct Name {
  std::array<char, kNameChars + 1> text{};
};

static_assert(kMaxSteps <= UINT16_MAX, "a step holds a name's index in 16 bits");

struct CompiledForm {
  std::array<char, kMaxTextChars + 1> text{};
  std::size_t length = 0;
  std::uint64_t last_use = 0;
  std::array<Step, kMaxSteps> steps{};
  std::size_t step_count = 0;
  std::array<Name, kMaxSteps> names{};
  std::size_t name_count = 0;
  std::uint64_t layout = ~std::uint64_t{0};  // vars_layout when the names' entries were found
  // The tokenizer's last writes into `token` over the whole text; after a
  // success the direct evaluator leaves these bytes and the rest untouched.
  std::array<unsigned char, kTokenChars + 1> token_bytes{};
  std::size_t token_bytes_written = 0;
  std::size_t max_depth = 0;  // the most values on the stack at once
};

// True for the steps that read a name.
constexpr bool Loads(Op op) { return KindOf(op).loads; }

// The values a step adds to the stack.
constexpr int Depth(const Step& step) {
  const StepKind& kind = KindOf(step.op);
  return kind.depth + (kind.right == Right::kEither && step.number_operand ? 1 : 0);
}

// Finds the entries of the names that steps read again when a name has
// entered, left or moved in Vars since they were found: one check per run
// rather than one per name.
inline void Resolve(CompiledForm& form) {
  if (form.layout == vars_layout) [[likely]]
    return;
  for (std::size_t i = 0; i < form.step_count; ++i) {
    Step& step = form.steps[i];
    if (Loads(step.op)) step.entry = FindEntry(form.names[step.name].text.data());
  }
  form.layout = vars_layout;
}

}  // namespace evald
