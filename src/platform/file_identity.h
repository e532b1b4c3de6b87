// Which file a name leads to, however it is spelt: through symbolic links,
// relative paths or other hard links, the same file has the same device and
// inode. Used to keep a program's output from landing on one of its inputs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>

struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file that `name` leads to (links followed), found without opening it,
// so that a pipe or a device is never touched; nothing when there is none.
std::optional<FileIdentity> identity_of(const char* name);

// The input that writing `output` would replace: the index of the first of
// `inputs` that is the file the output's name leads to. Nothing when the
// output is no existing file, or none of the inputs (an input without an
// identity never matches).
std::optional<std::size_t> replaced_input(const char* output,
                                          std::span<const std::optional<FileIdentity>> inputs);
// The same for an output known by its identity (an open descriptor's file).
std::optional<std::size_t> replaced_input(const FileIdentity& output,
                                          std::span<const std::optional<FileIdentity>> inputs);
