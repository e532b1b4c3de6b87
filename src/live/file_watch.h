// Watching the files of an effect for changes, with inotify. Each file's
// folder is watched rather than the file, so that every way an editor saves
// is seen: writing in place, truncating and writing, writing a new file and
// renaming it over the old one, deleting and creating it again. A folder
// that is renamed away or deleted, or one that does not exist yet, is looked
// for again by its name on every recheck.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_handle.h"

enum class WatchChange {
  kNone,
  kTouched,  // a file is being written: more may follow
  kSaved,    // a file was closed after writing, replaced, removed or its folder moved
};

class FileWatch {
 public:
  // False, with errno set, when inotify cannot be had.
  bool open();
  int fd() const { return inotify_.get(); }

  // Watches exactly these files, by the names a program in the current
  // folder opens them with.
  void watch(const std::vector<std::string>& files);

  // Reads the events that are waiting, and says how much they changed.
  WatchChange read_events();
  // Looks for each folder again by its name: true when one appeared, went or
  // is now another folder, which may have changed any watched file in it.
  bool recheck();

 private:
  struct Folder {
    int wd = -1;  // -1 while the folder cannot be watched
    std::set<std::string> names;
  };
  bool rewatch(const std::string& path, Folder& folder);
  void drop(int wd);

  UniqueFd inotify_;
  std::map<std::string, Folder> folders_;  // by the folder's path
};
