// --version names the program and the version the build was made from.
#include <gtest/gtest.h>

#include "run_process.h"

TEST(PreviewVersion, PrintsTheProjectVersionAndSucceeds) {
  const ProcessResult r = run_process(VORTAPIX_PREVIEW_EXE, {"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "vortapix-preview " VORTAPIX_VERSION "\n");
  EXPECT_EQ(r.err, "");
}
