// Writing a file so that a failed write never destroys what was there before.
//
// The name is first opened the way a plain open(name, O_WRONLY | O_CREAT)
// would open it, so the kernel decides as usual which links may be followed
// and whether the caller may write the file; nothing is written where that
// open would have been refused. Then:
//  - a regular file (or a name that does not exist yet) is written to a
//    temporary file in the same folder, flushed to the disk and renamed over
//    it only when everything was written. The temporary file has no name
//    (O_TMPFILE), so that a process killed before the commit (even by
//    SIGKILL) leaves nothing: the commit links a new file under its name,
//    and one that replaces a file under a short temporary name just before
//    the rename. Where the file system has no such files it is a
//    short-named file from the start. The new file keeps the old one's permissions
//    (never set-user-ID or set-group-ID) and, where the caller may, its owner
//    and group;
//  - anything else (a device such as /dev/null, a pipe) is written directly;
//  - a name of an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
//    is written through a copy of that descriptor, at its offset and in its
//    mode, so that `>> log` appends to the log instead of replacing it.
// While an output is open, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove its
// temporary file before the process ends by them, and SIGXFSZ is ignored, so
// that a file size limit fails the write (EFBIG) instead of killing the
// process silently.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "file_handle.h"

// The open descriptor that a name such as /dev/stdout, /dev/fd/3 or
// /proc/self/fd/3 stands for, also through the user's own links to such a
// name: the output that SafeOutput writes directly. Nothing for any other name.
std::optional<int> named_descriptor(const char* name);

class SafeOutput {
 public:
  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();  // an output that was not committed is removed

  // False, with errno set, when the output cannot be created.
  bool open(const char* name);
  // After a failed open: whether the file was replaced by another program
  // each time it was opened (errno is then EAGAIN).
  bool kept_being_replaced() const { return replaced_meanwhile_; }
  FILE* stream() const { return file_.get(); }

  // The size of the regular file that the commit will replace; nothing when
  // the output is a new file or is written directly.
  std::optional<uint64_t> replaced_size() const;

  // Asks the commit to keep the file it replaces under the next free backup
  // name "<file>.bak<n>" (n = 0, 1, ...), beside it.
  void keep_previous() { keep_previous_ = true; }
  // The backup's name after a commit that kept one, else empty.
  const std::string& backup() const { return backup_; }

  // Flushes, syncs and closes the stream and puts the file in place. False,
  // with errno set, when any write, the sync, the close, the backup or the
  // rename failed; the previous file is then unchanged and the temporary
  // file already removed.
  bool commit();

  // Gives the output up: closes the stream and removes the temporary file.
  // Keeps errno, so that a caller can still report the failure that led here.
  void discard();

 private:
  bool open_descriptor(int fd);
  bool open_replacement(const char* name);
  bool open_replacement_once(const char* name);
  bool find_folder(const char* name, bool is_link, const struct stat* opened);
  bool create_temporary(const struct stat* like);
  UniqueFd open_unnamed_temporary() const;
  bool name_unnamed_temporary(int fd);
  bool make_backup();
  void undo_backup();
  bool put_in_place();
  void forget_temporaries();

  FilePtr file_;
  UniqueFd folder_;       // the folder of the file being written
  std::string entry_;     // its name in that folder
  std::string shown_;     // the file's name as messages show it
  std::string temp_;      // temporary name in that folder; empty when writing directly
  bool unnamed_ = false;  // the temporary file has no name yet (O_TMPFILE)
  UniqueFd held_fd_;      // the temporary file, kept open and locked until in place
  bool created_ = false;  // the open created the file (a link to nowhere had to)
  std::optional<struct stat> replaced_;
  bool keep_previous_ = false;
  std::string backup_;
  std::string backup_entry_;  // the backup's name in the folder
  bool backup_moved_ = false;
  int temp_slot_ = -1;  // cleanup entries for the signal handler
  int created_slot_ = -1;
  bool guarding_ = false;
  bool replaced_meanwhile_ = false;  // the file was replaced between the open and its test
};
