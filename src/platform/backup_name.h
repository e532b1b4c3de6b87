// Numbered backups beside a file: "<file>.bak<n>" for n = 0, 1, 2 ..., the
// lowest free number taken. What counts as free, and how the file gets
// there, is the caller's: a test for an existing file and a rename, or a
// link or move that refuses to replace what is there.
#pragma once

#include <functional>
#include <optional>
#include <string>

// "<file>.bak<n>".
std::string backup_name(const std::string& file, int n);

enum class BackupAttempt { kTaken, kInUse, kFailed };

// Beyond this many backups of one file, no more are made.
constexpr int kMaxBackups = 1000000;

// Offers the backup names of `file` to `take` in turn, from .bak0 on, until
// it takes one; gives that name's number. Nothing when `take` fails (with its
// errno) or when all kMaxBackups names are in use (errno EEXIST).
std::optional<int> take_backup_name(
    const std::string& file, const std::function<BackupAttempt(const std::string& name)>& take);
