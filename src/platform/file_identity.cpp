#include "file_identity.h"

#include <sys/stat.h>

std::optional<FileIdentity> identity_of(const char* name) {
  struct stat st {};
  if (::stat(name, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool same_file(const char* a, const char* b) {
  const std::optional<FileIdentity> first = identity_of(a);
  return first && first == identity_of(b);
}
