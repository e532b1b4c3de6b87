// Evaluates arbitrary bytes as an expression, with x and y set as the tool
// sets them. The evaluator's state is reset before each input so that a
// finding replays alone.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "evald.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at no zero byte
  ClearAllVars();
  std::srand(1);
  double value = 0;
  int epos = 0;
  EvaluateD("0", &value, &epos);  // "ans" back to 0
  EvaluateD("x=-12.00", &value, &epos);
  EvaluateD("y=34.00", &value, &epos);

  value = 0;
  epos = -2;
  const int code = EvaluateD(text.c_str(), &value, &epos);
  if (code < 0 || code > 10) std::abort();
  if (code != 0 && (epos < -1 || epos > static_cast<int>(text.size()))) std::abort();
  return 0;
}
