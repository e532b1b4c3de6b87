// Runs arbitrary bytes as a sequence of expression texts, one per line,
// through the frozen reference evaluator and through EvaluateD computing as
// it reads, compiled on first sight and as it chooses, each from the same
// starting state (x and y set as the tool sets them, the random generator
// seeded alike), and stops at the first field in which a path differs from
// the reference after any text. Then evaluates the first texts over a few
// points at once, each after the texts before it, beside the reference
// called point by point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bulk_paths.h"
#include "evaluation_paths.h"

namespace {

using evaluation_paths::Describe;
using evaluation_paths::Observed;
using evaluation_paths::RunAll;
using evaluation_paths::Way;

constexpr std::size_t kMaxTexts = 16;     // enough to carry state from text to text
constexpr std::size_t kMaxBulkTexts = 4;  // texts also evaluated over many points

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

  // Each text over a few points at once, after the others as setup: the
  // points include x = 0 and y = 0, where divisions fail.
  const evaluation_paths::Points points = evaluation_paths::ScreenPoints(7);
  for (std::size_t t = 0; t < once.size() && t < kMaxBulkTexts; ++t) {
    const std::vector<std::string> setup(once.begin(), once.begin() + static_cast<long>(t));
    const evaluation_paths::BulkOutcome expected =
        evaluation_paths::PointByPoint(setup, {once[t]}, points);
    for (const Way way : {Way::kDirect, Way::kCompiled, Way::kAutomatic}) {
      const evaluation_paths::BulkOutcome got =
          evaluation_paths::InBulk(way, setup, {once[t]}, points);
      if (got == expected) continue;
      std::fprintf(stderr, "%s bulk differs for \"%s\"\n  point by point: %s\n  bulk: %s\n",
                   evaluation_paths::Name(way), once[t].c_str(),
                   evaluation_paths::Describe(expected).c_str(),
                   evaluation_paths::Describe(got).c_str());
      std::abort();
    }
  }
  return 0;
}
