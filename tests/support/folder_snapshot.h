// Everything in a folder, for comparing before and after a run: each entry's
// name with its bytes, or "-> target" for a symbolic link. Hidden entries
// count too, so a leftover temporary file shows up as an extra entry.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "temp_dir.h"

using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot snapshot(const std::filesystem::path& folder) {
  FolderSnapshot entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink())
      entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      entries[name] = read_file(entry.path().string());
    else
      entries[name] = "(not a file)";
  }
  return entries;
}
