// Helpers shared by the fuzz targets: a private scratch directory per process.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A directory of this process alone, made on first use and removed when the
// process ends normally. Parallel fuzzing jobs never share a file, and no
// fixed name in the temporary directory can be taken over by someone else.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vortapix-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_dir(), ignored);
    });
    return std::filesystem::absolute(pattern);
  }();
  return dir;
}

inline std::string scratch_file(const char* name) { return (scratch_dir() / name).string(); }

// Writes the fuzzer's bytes to a file; false when that is impossible.
inline bool write_input(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}
