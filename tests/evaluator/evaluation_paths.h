// What an evaluation leaves behind, observed field by field, and runs of a
// sequence of texts along one way of evaluating from a fixed starting state:
// the frozen reference evaluator or one of EvaluateD's paths. Shared by the
// differential tests and the differential fuzz target.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "evald.h"
#include "evald_internal.h"
#include "random_draws.h"
#include "reference_evaluator.h"

namespace evaluation_paths {

// The bits of a value as compared. Of two NaN operands of + or *, which one
// comes through is the compiler's choice, and it differs between builds of
// the reference itself: GCC's optimiser passes on the left one, as the
// evaluator does everywhere, while an unoptimised build or clang pass on the
// right one. In those builds every NaN compares as one.
inline std::uint64_t ValueBits(double v) {
#if !defined(__OPTIMIZE__) || defined(__clang__)
  if (v != v) return 0x7ff8'0000'0000'0000u;
#endif
  return std::bit_cast<std::uint64_t>(v);
}

struct Observed {
  int code = 0;
  int epos = 0;
  std::uint64_t result = 0;  // bits, so that NaN, infinities and -0 compare exactly
  std::uint64_t ans = 0;
  std::array<std::array<char, 21>, evald::kVarSlots> var_names{};
  std::array<std::uint64_t, evald::kVarSlots> var_values{};
  int next_rand = 0;
  bool anchored = false;  // ERANC is the text
  std::ptrdiff_t consumed = 0;
  std::array<unsigned char, evald::kTokenChars + 1> token{};
  int type = 0;
  int errnum = 0;
  int erpos = 0;
  std::array<char, evald::kTokenChars + 1> ertok{};

  bool operator==(const Observed&) const = default;
};

inline std::string Describe(const Observed& o) {
  std::string d =
      "code " + std::to_string(o.code) + " at " + std::to_string(o.epos) + ", result bits " +
      std::to_string(o.result) + ", ans bits " + std::to_string(o.ans) + ", next rand " +
      std::to_string(o.next_rand) + ", consumed " + std::to_string(o.consumed) + ", token \"" +
      reinterpret_cast<const char*>(o.token.data()) + "\" type " + std::to_string(o.type) +
      ", ERRNUM " + std::to_string(o.errnum) + ", ERPOS " + std::to_string(o.erpos) + ", vars:";
  for (std::size_t i = 0; i < o.var_names.size(); ++i) {
    if (o.var_names[i][0] != '\0') d += " " + std::string(o.var_names[i].data());
  }
  return d;
}

inline void ResetState(unsigned seed) {
  ClearAllVars();
  evald::Consts[0].value = 0;
  evald::token.fill(0);
  evald::ERTOK.fill(0);
  evald::type = evald::ERRNUM = evald::ERPOS = 0;
  evald::expression = evald::ERANC = nullptr;
  seed_draws(seed);
}

// Everything but the code, position and result, as the last evaluation of
// `text` left it.
inline void ObserveState(Observed& o, const char* text) {
  o.ans = ValueBits(evald::Consts[0].value);
  for (std::size_t i = 0; i < evald::Vars.size(); ++i) {
    std::memcpy(o.var_names[i].data(), evald::Vars[i].name, sizeof evald::Vars[i].name);
    o.var_values[i] = ValueBits(evald::Vars[i].value);
  }
  o.anchored = evald::ERANC == text;
  o.consumed = evald::expression - evald::ERANC;
  o.token = evald::token;
  o.type = evald::type;
  o.errnum = evald::ERRNUM;
  o.erpos = evald::ERPOS;
  o.ertok = evald::ERTOK;
  o.next_rand = next_draw();
}

using Evaluator = int (*)(const char*, double*, int*);

inline Observed Observe(const std::string& text, Evaluator evaluate = EvaluateD) {
  Observed o;
  double result = -99;
  o.epos = -99;
  o.code = evaluate(text.c_str(), &result, &o.epos);
  o.result = ValueBits(result);
  ObserveState(o, text.c_str());
  return o;
}

// The frozen reference, or EvaluateD along one of its paths.
enum class Way { kReference, kDirect, kCompiled, kAutomatic };

inline const char* Name(Way way) {
  switch (way) {
    case Way::kReference:
      return "reference";
    case Way::kDirect:
      return "direct";
    case Way::kCompiled:
      return "compiled";
    default:
      return "automatic";
  }
}

// Starts from the fixed state with the way chosen; the path stays set until
// Finish.
inline Evaluator Start(Way way) {
  evald::ForgetCompiled();
  ResetState(7);
  evald::evaluation_path = way == Way::kCompiled ? evald::EvaluationPath::kCompiled
                           : way == Way::kDirect ? evald::EvaluationPath::kDirect
                                                 : evald::EvaluationPath::kAutomatic;
  return way == Way::kReference ? reference::ReferenceEvaluate : EvaluateD;
}

inline void Finish() { evald::evaluation_path = evald::EvaluationPath::kAutomatic; }

inline std::vector<Observed> RunAll(const std::vector<std::string>& texts, Way way) {
  const Evaluator evaluate = Start(way);
  std::vector<Observed> seen;
  for (const std::string& text : texts) seen.push_back(Observe(text, evaluate));
  Finish();
  return seen;
}

}  // namespace evaluation_paths
