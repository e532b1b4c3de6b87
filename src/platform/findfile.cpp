/*
 * Matches the part after the last slash against the folder's entries and stops at the first
 * regular file; a name without wildcards needs just one stat.
 */
#include "findfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* d) const noexcept { ::closedir(d); }
};

}  // namespace

bool wildcard_match(const char* pattern, const char* text) {
  // Greedy matching with backtracking to the most recent '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '?' || (*pattern != '*' && *pattern == *text)) {
      ++pattern;
      ++text;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (star) {
      // The last '*' takes in one more character: for "*ab" on "aab", 'b' fails against the second
      // 'a', so resume goes from 0 to 1 and "ab" then fits.
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool find_first_file(const char* name) {
  const std::string path(name);
  const auto slash = path.find_last_of('/');
  // The slash stays in the folder part, so "/a*" searches "/" and not an empty name.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.find_first_of("*?") == std::string::npos) return !base.empty() && is_regular_file(path);

  std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  if (!d) return false;
  const std::string prefix = slash == std::string::npos ? "" : dir;
  while (const dirent* entry = ::readdir(d.get())) {
    // The pattern goes first, so that only matching entries cost a stat.
    if (wildcard_match(base.c_str(), entry->d_name) && is_regular_file(prefix + entry->d_name))
      return true;
  }
  return false;
}
