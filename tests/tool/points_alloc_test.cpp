// Point placement when memory runs out: the candidate list of a full screen
// (64000 pixel indices, 256,000 bytes) cannot be had, while the marks of the
// screen's set pixels (64000 bits, 8,000 bytes) can.
#include <gtest/gtest.h>

#include <string>

#include "failing_new.h"
#include "quit_throws.h"
#include "utils.h"
#include "vortapix.h"

namespace {

// Sits between the two sizes: the 8,000 bytes of marks stay under it, while a full screen's
// 256,000-byte list goes over.
constexpr std::size_t kFailAbove = 100000;

using Bitmap = BitmapPtr;

Bitmap screen_with_set_pixels(int count) {
  Bitmap bmp(bmp_create(320, 200, 1));
  // Fills row by row from the top left, so a count of 20000 sets 62 whole rows and 160 pixels of
  // the next.
  for (int p = 0; p < count; ++p) bmp_putpixel(bmp.get(), p % 320, p / 320, 1);
  return bmp;
}

using Quit = QuitThrown;

class PointsWithoutMemory : public testing::Test {
 protected:
  // The tables are globals shared between tests; zeroing them first lets the comparisons with a
  // zeroed table show that nothing was written.
  void SetUp() override {
    MSCposX = {};
    MSCposY = {};
  }
};

TEST_F(PointsWithoutMemory, AFailedCandidateListEndsTheRunBeforeAnythingIsPlaced) {
  const Bitmap full = screen_with_set_pixels(64000);
  testing::internal::CaptureStdout();
  try {
    // Declared inside the try, so unwinding destroys it before the handler builds and compares
    // strings.
    const failing_new::Limit limit(kFailAbove);
    import_points(full.get(), 0, 10);
    ADD_FAILURE() << "import_points returned";
  } catch (const Quit& q) {
    EXPECT_EQ(q.message, "Out of memory for a list of 64000 candidate pixels");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(MSCposX, decltype(MSCposX){});
  EXPECT_EQ(MSCposY, decltype(MSCposY){});
}

TEST_F(PointsWithoutMemory, FailedMarksEndTheRunBeforeAnythingIsPlaced) {
  const Bitmap some = screen_with_set_pixels(100);
  testing::internal::CaptureStdout();
  try {
    // Here 100 candidates need only 400 bytes, which fit, but the 8,000 bytes of marks do not, so
    // the other message is expected.
    const failing_new::Limit limit(4000);
    import_points(some.get(), 0, 10);
    ADD_FAILURE() << "import_points returned";
  } catch (const Quit& q) {
    EXPECT_EQ(q.message, "Out of memory for the marks of 64000 screen pixels");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(MSCposX, decltype(MSCposX){});
}

TEST_F(PointsWithoutMemory, AListThatFitsIsPlacedAsUsual) {
  const Bitmap some = screen_with_set_pixels(20000);  // 80,000 bytes of candidates
  testing::internal::CaptureStdout();
  {
    const failing_new::Limit limit(kFailAbove);
    import_points(some.get(), 0, 3);
  }
  // Found counts every candidate, not just the three used.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Put 3 points at 0. (Found 20000)\n");
}

}  // namespace
