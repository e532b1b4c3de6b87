// Everything in a folder, for comparing before and after a run: each entry's
// name with its bytes, or "-> target" for a symbolic link. Hidden entries
// count too, so a leftover temporary file shows up as an extra entry.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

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

// Whether process `pid` has a temporary output open in `folder`: a named
// one (".vortapix-...") or one without a name (O_TMPFILE), which /proc shows
// as "<folder>/#<inode> (deleted)". A test waits for it to know that a
// program is in the middle of writing its output.
inline bool writes_temporary_in(pid_t pid, const std::filesystem::path& folder) {
  std::error_code error;
  const std::string inside = std::filesystem::canonical(folder, error).string() + "/";
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (error || !target.starts_with(inside)) continue;
    const std::string name = target.substr(inside.size());
    if (name.starts_with(".vortapix-") || (name.starts_with("#") && name.ends_with(" (deleted)")))
      return true;
  }
  return false;
}
