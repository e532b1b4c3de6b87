// Owning handle for a C stream: the stream is closed when the handle goes.
#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
  void operator()(FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

inline FilePtr open_file(const char* name, const char* mode) {
  return FilePtr(std::fopen(name, mode));
}
