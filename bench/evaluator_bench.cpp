// Speed of the evaluator on typical motion expressions, with x and y taken
// from a table of 4096 whole-pixel points and changed on every call, as the
// tool changes them (a constant x and y would flatter any interpreter).
//
// - "EvaluateD": the same text at every call, which runs its compiled form;
//   x and y are set with SetValue before each call.
// - "EvaluateD_first_sight": cycles through more variants of the text
//   (trailing blanks) than the evaluator remembers, so every call meets a
//   text it has not seen lately; "EvaluateD_direct" reads the same variants
//   with the compiled forms switched off, so the two differ by what looking
//   for a form costs.
// - "EvaluateBulk": the whole table in one call; its time is per point.
// - "native": the same maths as compiled C++ over the same table, per point.
// - When muparser is available: parsed and evaluated on every call, evaluated
//   from a parse done once, and its bulk mode over the table (per point).
// - When fparser is available: its bytecode, parsed once (fparser has no
//   assignment, so it evaluates the right side of "a=...").
//
//   OMP_NUM_THREADS=1 build/default/bench/evaluator_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "evald.h"
#include "evald_internal.h"

#ifdef VORTAPIX_HAVE_MUPARSER
#include <muParser.h>
#endif
#ifdef VORTAPIX_HAVE_FPARSER
#include <fparser.hh>
#endif

namespace {

struct Expression {
  const char* text;
  double (*native)(double x, double y);
};

constexpr std::array<Expression, 5> kExpressions = {{
    {"x/10", [](double x, double) { return x / 10; }},
    {"sin(x/20)*3+cos(y/15)",
     [](double x, double y) { return std::sin(x / 20) * 3 + std::cos(y / 15); }},
    {"sqrt(x*x+y*y)/40-Pi",
     [](double x, double y) { return std::sqrt(x * x + y * y) / 40 - 3.141592653589793; }},
    {"a=atan(y/x)*2", [](double x, double y) { return std::atan(y / x) * 2; }},
    // a long motion expression of 120 characters
    {"sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))+abs(x-y)/90*cos(atan(y/"
     "(x+0.015)))-tanh(y/40)*2+exp(-abs(x)/80)",
     [](double x, double y) {
       return std::sin(x / 20) * 3 + std::cos(y / 15) * 2 - std::sqrt(x * x + y * y) / 40 +
              std::atan(y / (x + 0.5)) +
              std::fabs(x - y) / 90 * std::cos(std::atan(y / (x + 0.015))) - std::tanh(y / 40) * 2 +
              std::exp(-std::fabs(x) / 80);
     }},
}};

// Whole-pixel coordinates spread over the screen, x from -160 to 159 but
// not 0 (one text divides by x) and y from -99 to 100, in a fixed
// pseudo-random order.
constexpr std::size_t kPoints = 4096;
struct Points {
  std::vector<double> x;
  std::vector<double> y;
};
const Points& Table() {
  static const Points points = [] {
    Points p;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < kPoints; ++i) {
      state = state * 1664525u + 1013904223u;
      const int x = static_cast<int>((state >> 8) % 319) - 160;
      p.x.push_back(static_cast<double>(x >= 0 ? x + 1 : x));
      state = state * 1664525u + 1013904223u;
      p.y.push_back(static_cast<double>(100 - static_cast<int>((state >> 8) % 200)));
    }
    return p;
  }();
  return points;
}

void SetPoint(std::size_t i) {
  SetValue("x", &Table().x[i]);
  SetValue("y", &Table().y[i]);
}

void Fresh() {
  ClearAllVars();
  SetPoint(0);
}

void PerPoint(benchmark::State& state, std::size_t points_per_iteration) {
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(points_per_iteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void EvaluateFromText(benchmark::State& state, const char* text) {
  Fresh();
  double result = 0;
  int position = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    SetPoint(next);
    const int code = EvaluateD(text, &result, &position);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(result);
    next = (next + 1) % kPoints;
  }
  if (EvaluateD(text, &result, &position) != 0) state.SkipWithError("evaluation failed");
}

void EvaluateFirstSight(benchmark::State& state, const char* text) {
  constexpr std::size_t kVariants = 64;  // far more than the texts remembered as seen
  std::vector<std::string> variants;
  for (std::size_t blanks = 0; blanks < kVariants; ++blanks) {
    variants.push_back(text + std::string(blanks, ' '));
  }
  Fresh();
  double result = 0;
  int position = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    SetPoint(next % kPoints);
    const int code = EvaluateD(variants[next % kVariants].c_str(), &result, &position);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(result);
    ++next;
  }
}

void EvaluateDirectly(benchmark::State& state, const char* text) {
  evald::evaluation_path = evald::EvaluationPath::kDirect;
  EvaluateFirstSight(state, text);
  evald::evaluation_path = evald::EvaluationPath::kAutomatic;
}

void EvaluateWholeTable(benchmark::State& state, const char* text) {
  Fresh();
  std::vector<double> results(kPoints);
  int point = 0;
  int position = 0;
  for (auto _ : state) {
    const int code = EvaluateBulk(text, static_cast<int>(kPoints), Table().x.data(),
                                  Table().y.data(), results.data(), &point, &position);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  PerPoint(state, kPoints);
}

// The maths of expression I, known at compile time so that it is inlined.
template <std::size_t I>
void Native(benchmark::State& state) {
  const Points& p = Table();
  std::vector<double> results(kPoints);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPoints; ++i) results[i] = kExpressions[I].native(p.x[i], p.y[i]);
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  PerPoint(state, kPoints);
}

template <std::size_t... I>
constexpr std::array<void (*)(benchmark::State&), sizeof...(I)> NativeLoops(
    std::index_sequence<I...>) {
  return {Native<I>...};
}
constexpr auto kNativeLoops = NativeLoops(std::make_index_sequence<kExpressions.size()>());

#ifdef VORTAPIX_HAVE_MUPARSER
struct MuParser {
  double x = 0;
  double y = 0;
  double a = 0;
  mu::Parser parser;

  MuParser() {
    parser.DefineVar("x", &x);
    parser.DefineVar("y", &y);
    parser.DefineVar("a", &a);
    parser.DefineConst("Pi", 3.141592653589793);
  }
  void SetPoint(std::size_t i) {
    x = Table().x[i];
    y = Table().y[i];
  }
};

void MuParserParseEachCall(benchmark::State& state, const char* text) {
  MuParser mu;
  const std::string expression = text;
  std::size_t next = 0;
  try {
    for (auto _ : state) {
      mu.SetPoint(next);
      mu.parser.SetExpr(expression);
      benchmark::DoNotOptimize(mu.parser.Eval());
      next = (next + 1) % kPoints;
    }
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
  }
}

void MuParserPreParsed(benchmark::State& state, const char* text) {
  MuParser mu;
  std::size_t next = 0;
  try {
    mu.parser.SetExpr(text);
    mu.parser.Eval();
    for (auto _ : state) {
      mu.SetPoint(next);
      benchmark::DoNotOptimize(mu.parser.Eval());
      next = (next + 1) % kPoints;
    }
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
  }
}

// Bulk mode binds x and y to the table's arrays; "a" gets an array of its own.
void MuParserBulk(benchmark::State& state, const char* text) {
  std::vector<double> x = Table().x;
  std::vector<double> y = Table().y;
  std::vector<double> a(kPoints);
  std::vector<double> results(kPoints);
  mu::Parser parser;
  try {
    parser.DefineVar("x", x.data());
    parser.DefineVar("y", y.data());
    parser.DefineVar("a", a.data());
    parser.DefineConst("Pi", 3.141592653589793);
    parser.SetExpr(text);
    for (auto _ : state) {
      parser.Eval(results.data(), static_cast<int>(kPoints));
      benchmark::DoNotOptimize(results.data());
      benchmark::ClobberMemory();
    }
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
  }
  PerPoint(state, kPoints);
}
#endif

#ifdef VORTAPIX_HAVE_FPARSER
void FParserPreParsed(benchmark::State& state, const char* text) {
  std::string expression = text;
  if (expression.rfind("a=", 0) == 0) expression.erase(0, 2);
  FunctionParser parser;
  parser.AddConstant("Pi", 3.141592653589793);
  if (parser.Parse(expression, "x,y") >= 0) {
    state.SkipWithError(parser.ErrorMsg());
    return;
  }
  std::array<double, 2> vars{};
  std::size_t next = 0;
  for (auto _ : state) {
    vars = {Table().x[next], Table().y[next]};
    benchmark::DoNotOptimize(parser.Eval(vars.data()));
    next = (next + 1) % kPoints;
  }
}
#endif

void RegisterAll() {
  constexpr double kWarmUpSeconds = 0.2;  // lets the clock speed settle before the first one
  const auto add = [&](const std::string& name, auto function, auto argument) {
    benchmark::RegisterBenchmark(name.c_str(), function, argument)->MinWarmUpTime(kWarmUpSeconds);
  };
  for (std::size_t i = 0; i < kExpressions.size(); ++i) {
    const Expression& e = kExpressions[i];
    const std::string text = e.text;
    add("EvaluateD/" + text, EvaluateFromText, e.text);
    add("EvaluateD_first_sight/" + text, EvaluateFirstSight, e.text);
    add("EvaluateD_direct/" + text, EvaluateDirectly, e.text);
    add("EvaluateBulk/" + text, EvaluateWholeTable, e.text);
    benchmark::RegisterBenchmark(("native/" + text).c_str(), kNativeLoops[i])
        ->MinWarmUpTime(kWarmUpSeconds);
#ifdef VORTAPIX_HAVE_MUPARSER
    add("muparser_parse_eval/" + text, MuParserParseEachCall, e.text);
    add("muparser_preparsed/" + text, MuParserPreParsed, e.text);
    add("muparser_bulk/" + text, MuParserBulk, e.text);
#endif
#ifdef VORTAPIX_HAVE_FPARSER
    add("fparser/" + text, FParserPreParsed, e.text);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
