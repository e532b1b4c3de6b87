// Which file a name leads to, however it is spelt: through symbolic links,
// relative paths or other hard links, the same file has the same device and
// inode. Used to keep a program's output from landing on one of its inputs.
#pragma once

#include <sys/types.h>

#include <optional>

struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file that `name` leads to (links followed), found without opening it,
// so that a pipe or a device is never touched; nothing when there is none.
std::optional<FileIdentity> identity_of(const char* name);

// True when both names lead to one existing file.
bool same_file(const char* a, const char* b);
