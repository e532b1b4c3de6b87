// Exact results for a fixed seed: which pixel each entry gets, what rnd draws
// and what the expressions see at a point. The expected values were printed
// by the tool's own code and checked by hand against the sequence of draws
// for seed 1, which is the GNU C library's rand() sequence (1804289383, 846930886, 1681692777,
// ...), so any change to the order of draws, the probing or the evaluation shows here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "evald.h"
#include "random_draws.h"
#include "vortapix.h"

namespace {

constexpr unsigned kSeed = 1;

// The seed's first draws, and the generator seeded afresh for the test.
bool has_pinned_generator() {
  seed_draws(kSeed);
  const bool pinned = next_draw() == 1804289383 && next_draw() == 846930886;
  seed_draws(kSeed);
  return pinned;
}

BitmapPtr screen_with(const std::vector<uint32_t>& indices) {
  BitmapPtr bmp(bmp_create(kScreenWidth, kScreenHeight, 1));
  for (const uint32_t p : indices) bmp_putpixel(bmp.get(), p % 320, p / 320, 1);
  return bmp;
}

std::vector<uint32_t> placed_pixels(uint32_t start, uint32_t count) {
  std::vector<uint32_t> pixels;
  for (uint32_t i = start; i < start + count; ++i)
    pixels.push_back(MSCposY[i] / 128u * 320u + MSCposX[i] / 128u);
  return pixels;
}

// Six candidates, six points. The draws % 6 are 1, 4, 3, 1, 5, 1: the
// fourth start (candidate 1) is taken and the probe moves forward to 2; the
// sixth finds 1 to 5 taken and wraps around to candidate 0, the top-left pixel.
// Probing backwards, or always starting at candidate 0, gives another order.
TEST(PinnedPlacement, RandomStartThenForwardProbeWithWrap) {
  ASSERT_TRUE(has_pinned_generator());
  const BitmapPtr six = screen_with({0, 321, 1000, 32159, 40000, 63999});
  MSCposX = {};
  MSCposY = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(import_points(six.get(), 10, 6), 6u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Put 6 points at 10. (Found 6)\n");
  EXPECT_EQ(placed_pixels(10, 6), (std::vector<uint32_t>{321, 40000, 32159, 1000, 63999, 0}));
  EXPECT_EQ(next_draw(), 719885386) << "the seventh value: one draw per point";
}

class PinnedEvaluation : public testing::Test {
 protected:
  void SetUp() override {
    ClearAllVars();
    MSCposX = {};
    MSCdelX = {};
    MSCposY = {};
    MSCdelY = {};
  }
  // The deltas of one point at column, row for the given expressions.
  std::pair<int16_t, int16_t> motion_at(int column, int row, const char* xcomp, const char* ycomp) {
    MSCposX[0] = static_cast<uint16_t>(column * 128);
    MSCposY[0] = static_cast<uint16_t>(row * 128);
    testing::internal::CaptureStdout();
    import_motions(xcomp, ycomp, 0, 1);
    testing::internal::GetCapturedStdout();
    return {MSCdelX[0], MSCdelY[0]};
  }
};

TEST_F(PinnedEvaluation, RndDrawsFromTheSharedSequence) {
  ASSERT_TRUE(has_pinned_generator());
  double value = 0;
  int epos = 0;
  ASSERT_EQ(EvaluateD("rnd(10)", &value, &epos), 0);
  EXPECT_EQ(value, 3.4018771715470955);
  ASSERT_EQ(EvaluateD("rnd(-4)", &value, &epos), 0);
  EXPECT_EQ(value, 0.42246829272362784);
}

// Column 170, row 120 is x = 10, y = -20: telling x from y pins which
// assignment comes first, since "ans" in the X expression is the last one.
TEST_F(PinnedEvaluation, AssignmentsOfXThenYBeforeTheExpressions) {
  struct Case {
    const char* xcomp;
    const char* ycomp;
    int16_t delX;
    int16_t delY;
  };
  const Case cases[] = {
      {"x", "y", 10 * 128, -20 * -128},
      {"ans", "0", -20 * 128, 0},              // ans in X: the y just assigned
      {"x/2", "ans", 5 * 128, 5 * -128},       // ans in Y: the X result
      {"x=x+1", "x*y", 11 * 128, -220 * -128}  // X's assignment is seen by Y
  };
  for (const Case& c : cases) {
    EXPECT_EQ(motion_at(170, 120, c.xcomp, c.ycomp), std::make_pair(c.delX, c.delY))
        << c.xcomp << ";" << c.ycomp;
  }
}

}  // namespace
