/*
 * Turns a name into its device and inode with stat, then scans the inputs' identities for an equal
 * pair.
 */
#include "file_identity.h"

#include <sys/stat.h>

std::optional<FileIdentity> identity_of(const char* name) {
  struct stat st {};
  if (::stat(name, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<std::size_t> replaced_input(const char* output,
                                          std::span<const std::optional<FileIdentity>> inputs) {
  const std::optional<FileIdentity> out = identity_of(output);
  // A failed stat of any kind, a link to nowhere included, gives no identity and so no index.
  if (!out) return std::nullopt;
  return replaced_input(*out, inputs);
}

std::optional<std::size_t> replaced_input(const FileIdentity& output,
                                          std::span<const std::optional<FileIdentity>> inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i] == output) return i;
  return std::nullopt;
}
