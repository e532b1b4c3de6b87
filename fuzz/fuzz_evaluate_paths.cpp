// Runs arbitrary bytes as a sequence of expression texts, one per line,
// through the frozen reference evaluator and through EvaluateD computing as
// it reads, compiled on first sight and as it chooses, each from the same
// starting state (x and y set as the tool sets them, the random generator
// seeded alike), and stops at the first field in which a path differs from
// the reference after any text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "evaluation_paths.h"

namespace {

using evaluation_paths::Describe;
using evaluation_paths::Observed;
using evaluation_paths::RunAll;
using evaluation_paths::Way;

constexpr std::size_t kMaxTexts = 16;  // enough to carry state from text to text

std::vector<std::string> texts_of(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = {"x=-12.00", "y=34.00"};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  while (begin <= bytes.size() && texts.size() < kMaxTexts) {
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(begin, end - begin);
    texts.push_back(line.substr(0, line.find('\0')));  // as the evaluator sees it
    begin = end + 1;
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = texts_of(data, size);
  // A text met again runs from its stored form on every path.
  const std::vector<std::string> once(texts.begin() + 2, texts.end());
  texts.insert(texts.end(), once.begin(), once.end());

  const std::vector<Observed> reference = RunAll(texts, Way::kReference);
  for (const Way way : {Way::kDirect, Way::kCompiled, Way::kAutomatic}) {
    const std::vector<Observed> other = RunAll(texts, way);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (other[i] == reference[i]) continue;
      std::fprintf(stderr, "%s path differs at text %zu \"%s\"\n  reference: %s\n  other:     %s\n",
                   evaluation_paths::Name(way), i, texts[i].c_str(), Describe(reference[i]).c_str(),
                   Describe(other[i]).c_str());
      std::abort();
    }
  }
  return 0;
}
