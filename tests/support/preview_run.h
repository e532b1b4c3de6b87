// Runs of the built vortapix-preview program on table files that the test
// writes into a fresh folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview_test_support.h"
#include "run_process.h"
#include "temp_dir.h"

class PreviewRun : public ::testing::Test {
 protected:
  // Writes a table file of `entries` and gives its path.
  std::string table(const std::vector<preview_test::Entry>& entries,
                    const std::string& name = "t.msc") {
    write_file(dir_.file(name), preview_test::table_bytes(entries));
    return dir_.file(name);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  ProcessResult run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    return run_process(VORTAPIX_PREVIEW_EXE, args, options);
  }

  TempDir dir_;
};
