/*
 * Tries numbered names through the caller's callback, from 0 up, and stops at the first taken or
 * failed attempt.
 */
#include "backup_name.h"

#include <cerrno>

std::string backup_name(const std::string& file, int n) {
  return file + ".bak" + std::to_string(n);
}

std::optional<int> take_backup_name(
    const std::string& file, const std::function<BackupAttempt(const std::string& name)>& take) {
  for (int n = 0; n < kMaxBackups; ++n) {
    switch (take(backup_name(file, n))) {
      case BackupAttempt::kTaken:
        return n;
      case BackupAttempt::kInUse:
        continue;
      case BackupAttempt::kFailed:
        return std::nullopt;
    }
  }
  // Set last, over whatever errno the attempts left.
  errno = EEXIST;
  return std::nullopt;
}
