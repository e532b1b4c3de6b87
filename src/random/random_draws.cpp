// The generator keeps 31 words r. Seeding fills them from the seed with the
// Park-Miller step r[i] = 16807 * r[i-1] mod (2^31 - 1), the seed taken as a
// signed 32-bit word (so that seeds of 2^31 and above follow the C library),
// and then throws the first 310 outputs away. Each output adds two words 3
// places apart, r[i] = r[i-31] + r[i-3] modulo 2^32, and gives the sum without
// its lowest bit.
#include "random_draws.h"

#include <array>
#include <charconv>

namespace {

constexpr int kWords = 31;      // the state's length
constexpr int kSeparation = 3;  // the distance of the two words added
constexpr int kDiscarded = 10 * kWords;

struct Generator {
  std::array<uint32_t, kWords> word{};
  int front = kSeparation;  // the word that takes the sum
  int rear = 0;             // the word added to it
};

Generator generator;

// 16807 * word mod (2^31 - 1) by Schrage's method, without overflowing 32 bits;
// a negative word (a seed of 2^31 or above) gives a negative product first,
// brought into range as the C library does.
int32_t park_miller_step(int32_t word) {
  const int32_t hi = word / 127773;
  const int32_t lo = word % 127773;
  int32_t next = 16807 * lo - 2836 * hi;
  if (next < 0) next += kDrawMax;  // 2^31 - 1, the modulus
  return next;
}

}  // namespace

void seed_draws(uint32_t seed) {
  if (seed == 0) seed = 1;
  generator.word[0] = seed;
  auto word = static_cast<int32_t>(seed);
  for (int i = 1; i < kWords; ++i) {
    word = park_miller_step(word);
    generator.word[i] = static_cast<uint32_t>(word);
  }
  generator.front = kSeparation;
  generator.rear = 0;
  for (int i = 0; i < kDiscarded; ++i) next_draw();
}

int32_t next_draw() {
  Generator& g = generator;
  const uint32_t sum = g.word[g.front] += g.word[g.rear];
  g.front = g.front + 1 == kWords ? 0 : g.front + 1;
  g.rear = g.rear + 1 == kWords ? 0 : g.rear + 1;
  return static_cast<int32_t>(sum >> 1);
}

std::optional<int64_t> parse_seed_seconds(std::string_view text) {
  const bool digits_only =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (!digits_only || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}
