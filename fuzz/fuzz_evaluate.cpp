// Evaluates arbitrary bytes as an expression, with x and y set as the tool
// sets them. The evaluator's state (variables, "ans", the random generator)
// is reset before each input, so that a finding replays alone; the input is
// evaluated twice from that state, and both evaluations must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "evald.h"
#include "random_draws.h"

namespace {

struct Outcome {
  int code = 0;
  int epos = -2;  // a value the evaluator never stores
  double value = 0;
};

Outcome evaluate_fresh(const std::string& text) {
  ClearAllVars();
  seed_draws(1);
  Outcome o;
  EvaluateD("0", &o.value, &o.epos);  // "ans" back to 0
  EvaluateD("x=-12.00", &o.value, &o.epos);
  EvaluateD("y=34.00", &o.value, &o.epos);
  o.value = 0;
  o.epos = -2;
  o.code = EvaluateD(text.c_str(), &o.value, &o.epos);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The evaluator sees the text up to its first zero byte, as a C string.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Outcome first = evaluate_fresh(text);
  const int length = static_cast<int>(std::strlen(text.c_str()));
  if (first.code < 0 || first.code > 10) std::abort();
  if (first.code == 0 && first.epos != -2) std::abort();  // success leaves epos alone
  if (first.code != 0 && (first.epos < -1 || first.epos >= length)) std::abort();
  if (first.code != 0 && ErrMsgs[first.code] == nullptr) std::abort();

  const Outcome second = evaluate_fresh(text);
  if (second.code != first.code || second.epos != first.epos ||
      std::memcmp(&second.value, &first.value, sizeof first.value) != 0)
    std::abort();
  return 0;
}
