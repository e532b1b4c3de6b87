// The random draws of a run: where the points land and what rnd gives. They
// come from our own generator of the additive-feedback algorithm behind the
// GNU C library's rand() (its default TYPE_3 state of 31 words), so that a
// seed gives the same tables in every build, whatever C library it runs on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

constexpr int32_t kDrawMax = 2147483647;  // a draw lies in 0 to kDrawMax

// Starts the sequence that srand(seed) starts on the GNU C library.
void seed_draws(uint32_t seed);

// The next value of the sequence, as rand() gives it there.
int32_t next_draw();

// The environment variable whose seconds stand in for the clock as the seed
// of a run (the reproducible-builds convention).
inline constexpr const char* kSeedVariable = "SOURCE_DATE_EPOCH";

// A seed as "date +%s" prints a time since 1970: decimal digits only, no sign
// or blank, at most the largest 64-bit time (whatever width the C library's
// time_t has). Empty for any other text.
std::optional<int64_t> parse_seed_seconds(std::string_view text);
