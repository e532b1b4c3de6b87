// Writing a file so that a failed write never destroys what was there before.
// A regular file (or a name that does not exist yet) is written to a temporary
// file beside it, which replaces it only when everything was written and
// closed. A name that is something else (a device such as /dev/null, a pipe)
// is written to directly, since it cannot be replaced.
#pragma once

#include <cstdio>
#include <string>

#include "file_handle.h"

class SafeOutput {
 public:
  SafeOutput() = default;
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  ~SafeOutput();  // an output that was not committed is removed

  // False, with errno set, when the output cannot be created.
  bool open(const char* name);
  FILE* stream() const { return file_.get(); }

  // Flushes and closes the stream and puts the file in place. False, with
  // errno set, when any write, the close or the rename failed; the previous
  // file is then unchanged and the temporary file already removed.
  bool commit();

  // Gives the output up: closes the stream and removes the temporary file.
  // Keeps errno, so that a caller can still report the failure that led here.
  void discard();

 private:
  FilePtr file_;
  std::string target_;
  std::string temp_;  // empty when writing straight to the target
};
