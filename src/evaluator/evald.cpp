// The evaluator's entry points. EvaluateD runs a text's compiled form when
// it has one (evald_form.h) and otherwise has the grammar
// (evald_grammar.h) compute as it reads, over the back end below.
// EvaluateBulk evaluates one text for many points, point by point when the
// points can see each other's effects and otherwise each step over a block
// of points.
#include "evald.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "evald_assign.h"
#include "evald_grammar.h"
#include "evald_internal.h"
#include "evald_operations.h"

using namespace evald;

EvaluationPath evald::evaluation_path = EvaluationPath::kAutomatic;

// ===========================================================================
// Computing as the grammar reads

namespace {

class Immediate {
 public:
  using Value = double;

  Immediate(double* result, int* epos) : result_(result), epos_(epos) {
    *result_ = 0;  // the result before anything is computed
  }

  void Next() { GetToken(); }
  // Arguments are values of their own here, so no call needs the result
  // slot reserved.
  bool Empty() const { return false; }
  void Reserve() {}

  int Number(double* r, double value) {
    *r = value;
    return kNoError;
  }
  int Load(double* r) {
    const VARIABLE* const entry = FindEntry(reinterpret_cast<const char*>(token.data()));
    if (entry == nullptr) return kUnknownVariable;
    *r = entry->value;
    return kNoError;
  }
  int Negate(double* r) {
    *r = evald::Negate(*r);
    return kNoError;
  }
  void Sum(char op, double* r, const double* right) {
    if (op == '+') {
      ApplyTo<Binary::kAdd>(r, *right);
    } else {
      ApplyTo<Binary::kSubtract>(r, *right);
    }
  }
  int Product(char op, double* r, const double* right) {
    if (op == '*') return ApplyTo<Binary::kMultiply>(r, *right);
    if (op == '/') return ApplyTo<Binary::kDivide>(r, *right);
    return ApplyTo<Binary::kRemainder>(r, *right);
  }
  void Power(double* r, const double* right) { ApplyTo<Binary::kPower>(r, *right); }
  // Out of line, which keeps the grammar's own code, run for every operand, short.
  [[gnu::noinline]] int Call(const FUNCTION& f, const std::array<double, kMaxArgs>& a, double* r,
                             bool) {
    return CallWith(f, a, r);
  }
  int Store(const char* name, const double* r) {
    return SetValue(name, r) ? kNoError : kMaxVariablesExceeded;
  }
  int Delete(const char* name) {
    ClearVar(name);
    return kNoError;
  }
  int Fail(int code, const FUNCTION* function) {
    if (code == kWrongNumberOfArguments) KeepToken(function->name, std::strlen(function->name));
    return code;
  }
  int Stopped(int code) {
    *epos_ = Position();
    ERRNUM = code;
    return code;
  }
  int EntryFail(int code, int position, bool clears_result) {
    if (clears_result) *result_ = 0;
    *epos_ = position;
    ERRNUM = kNoError;
    return code;
  }
  int Succeed(const double* r) {
    Consts[0].value = *r;  // "ans"
    ERRNUM = kNoError;
    return kNoError;
  }

 private:
  double* result_;
  int* epos_;
};

}  // namespace

int evald::EvaluateDirect(const char* e, double* result, int* epos) {
  Immediate backend(result, epos);
  return Grammar<Immediate>(backend).Evaluate(e, result);
}

// ===========================================================================
// Entry points

int EvaluateD(const char* e, double* result, int* epos) {
  if (CompiledForm* const form = FindCompiled(e)) return RunCompiled(*form, e, result, epos);
  return EvaluateDirect(e, result, epos);
}

int AssignNumber(const char* name, double value) {
  if (SetValue(name, &value) == 0) return kMaxVariablesExceeded;
  Consts[0].value = value;  // "ans"
  return kNoError;
}

namespace {

struct BulkFailure {
  int code = kNoError;
  int point = 0;
  int text = 0;
  int epos = 0;
};

// Sets x and y to the point's coordinates and evaluates the texts from
// `first` to `last` there, in order; stops at the first that fails.
BulkFailure AtPoint(const char* const* texts, int first, int last, int i, const double* xs,
                    const double* ys, double* const* results) {
  BulkFailure failure;
  AssignNumber("x", xs[i]);
  AssignNumber("y", ys[i]);
  for (int t = first; t <= last; ++t) {
    int epos = 0;
    if (const int code = EvaluateD(texts[t], &results[t][i], &epos)) {
      return {.code = code, .point = i, .text = t, .epos = epos};
    }
  }
  return failure;
}

// Point by point from point `from` to the end.
BulkFailure PointByPoint(const char* const* texts, int count, int from, int n, const double* xs,
                         const double* ys, double* const* results) {
  for (int i = from; i < n; ++i) {
    const BulkFailure failure = AtPoint(texts, 0, count - 1, i, xs, ys, results);
    if (failure.code != kNoError) return failure;
  }
  return {};
}

constexpr int kMaxBulkTexts = 4;  // fewer than the forms cached, so none pushes another out

// The texts' forms when every text has one and all are pointwise.
bool PointwiseForms(const char* const* texts, int count,
                    std::array<CompiledForm*, kMaxBulkTexts>& forms) {
  if (count > kMaxBulkTexts) return false;
  for (int t = 0; t < count; ++t) {
    forms[t] = FindCompiled(texts[t], true);
    if (forms[t] == nullptr) return false;
  }
  for (int t = 0; t < count; ++t) {
    if (!StillCached(*forms[t], texts[t])) return false;
  }
  return ArePointwise(forms.data(), count);
}

constexpr std::size_t kChunk = 1024;  // points run in columns before their failures are settled

// The first point's own run has found every name and made x, y and every
// variable the texts assign the variables they stay. Then, a chunk of points
// at a time, each text runs in columns up to the first point where it or an
// earlier text fails. The last point, or the point before the failing one
// and all after it, are run one by one, since that leaves the variables,
// "ans" and the parse state; the results that the earlier texts wrote beyond
// a failing point are put back as they were.
BulkFailure InColumns(const char* const* texts, int count, int n, const double* xs,
                      const double* ys, double* const* results,
                      const std::array<CompiledForm*, kMaxBulkTexts>& forms) {
  if (const BulkFailure failure = AtPoint(texts, 0, count - 1, 0, xs, ys, results);
      failure.code != kNoError) {
    return failure;
  }
  const VARIABLE* const x = FindEntry("x");
  const VARIABLE* const y = FindEntry("y");
  static std::array<std::array<double, kChunk>, kMaxBulkTexts> kept;
  const auto last = static_cast<std::size_t>(n) - 1;
  for (std::size_t begin = 1; begin < last; begin += kChunk) {
    const std::size_t end = std::min(begin + kChunk, last);
    std::size_t reached = end;
    for (int t = 0; t < count; ++t) {
      std::copy(results[t] + begin, results[t] + end, kept[t].begin());
      reached = RunColumns(*forms[t], x, y, xs, ys, begin, reached, results[t]);
    }
    if (reached < end) {
      for (int t = 0; t < count; ++t) {
        std::copy(kept[t].begin() + static_cast<std::ptrdiff_t>(reached - begin),
                  kept[t].begin() + static_cast<std::ptrdiff_t>(end - begin), results[t] + reached);
      }
      // The point before leaves the variables the texts assign as they were
      // when the failing point began.
      return PointByPoint(texts, count, static_cast<int>(reached) - 1, n, xs, ys, results);
    }
  }
  return PointByPoint(texts, count, static_cast<int>(last), n, xs, ys, results);
}

}  // namespace

int EvaluateBulkTexts(const char* const* texts, int count, int n, const double* xs,
                      const double* ys, double* const* results, int* point, int* text, int* epos) {
  std::array<CompiledForm*, kMaxBulkTexts> forms{};
  const BulkFailure failure = count > 0 && n > 1 && PointwiseForms(texts, count, forms)
                                  ? InColumns(texts, count, n, xs, ys, results, forms)
                                  : PointByPoint(texts, count, 0, n, xs, ys, results);
  if (failure.code != kNoError) {
    *point = failure.point;
    *text = failure.text;
    *epos = failure.epos;
  }
  return failure.code;
}

int EvaluateBulk(const char* e, int n, const double* xs, const double* ys, double* results,
                 int* point, int* epos) {
  int text = 0;
  return EvaluateBulkTexts(&e, 1, n, xs, ys, &results, point, &text, epos);
}
