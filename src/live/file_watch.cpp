#include "file_watch.h"

#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                   IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
// Events after which a file is as it will stay: the writer closed it, or it
// was replaced or removed whole.
constexpr uint32_t kSettledEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// Events of the folder itself: it went, or moved away under its name.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// The folder part of a file name and the name in it: "a/b.bmp" is "a" and
// "b.bmp", "b.bmp" is "." and "b.bmp", "/x" is "/" and "x".
std::pair<std::string, std::string> split_path(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return {".", file};
  return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

WatchChange stronger(WatchChange a, WatchChange b) { return std::max(a, b); }

}  // namespace

bool FileWatch::open() {
  inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return static_cast<bool>(inotify_);
}

void FileWatch::watch(const std::vector<std::string>& files) {
  std::map<std::string, Folder> wanted;
  for (const std::string& file : files) {
    auto [folder, name] = split_path(file);
    if (!name.empty()) wanted[folder].names.insert(name);
  }
  for (auto& [path, folder] : folders_) {
    const auto kept = wanted.find(path);
    if (kept != wanted.end()) kept->second.wd = folder.wd;
  }
  const std::map<std::string, Folder> before = std::exchange(folders_, std::move(wanted));
  for (const auto& [path, folder] : before)
    if (!folders_.count(path)) drop(folder.wd);
  for (auto& [path, folder] : folders_) rewatch(path, folder);
}

// Two names of one folder ("." and its full name) share one watch: it goes
// only when no folder still uses it.
void FileWatch::drop(int wd) {
  if (wd < 0) return;
  for (const auto& [path, folder] : folders_)
    if (folder.wd == wd) return;
  ::inotify_rm_watch(inotify_.get(), wd);
}

bool FileWatch::rewatch(const std::string& path, Folder& folder) {
  const int wd = ::inotify_add_watch(inotify_.get(), path.c_str(), kFolderEvents);
  if (wd == folder.wd) return false;
  // Another folder now has the name (or none has): the old watch follows a
  // folder that is no longer where the files are looked for.
  drop(std::exchange(folder.wd, wd));
  return true;
}

bool FileWatch::recheck() {
  bool changed = false;
  for (auto& [path, folder] : folders_) changed = rewatch(path, folder) || changed;
  return changed;
}

WatchChange FileWatch::read_events() {
  // Aligned for the event records that the kernel writes into it.
  alignas(inotify_event) std::array<char, 16384> buffer;
  WatchChange change = WatchChange::kNone;
  for (;;) {
    const ssize_t got = ::read(inotify_.get(), buffer.data(), buffer.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        change = WatchChange::kSaved;  // events were lost: anything may have changed
        continue;
      }
      for (auto& [path, folder] : folders_) {
        if (folder.wd != event.wd) continue;
        if (event.mask & kFolderGone) {
          folder.wd = -1;  // the kernel has dropped or will drop the watch
          change = WatchChange::kSaved;
        } else if (event.len > 0 && folder.names.count(name)) {
          change = stronger(
              change, event.mask & kSettledEvents ? WatchChange::kSaved : WatchChange::kTouched);
        }
      }
    }
  }
  return change;
}
