// The messages about the picture a preview writes, worded once for the
// native vortapix-preview and the npm package's include writer.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

// A picture's output could not be made, or not be finished; `error` is the
// errno that said why.
inline std::string cannot_create_picture(const std::string& picture, int error = errno) {
  return "cannot create '" + picture + "': " + std::strerror(error);
}
inline std::string cannot_write_picture(const std::string& picture, int error = errno) {
  return "cannot write '" + picture + "': " + std::strerror(error);
}

// The picture's name is that of one of the run's inputs, which writing it
// would replace.
inline std::string picture_is_an_input(const std::string& picture, const std::string& input) {
  return "'" + picture + "' is the input file '" + input + "': choose another name for the picture";
}

// The summary of an include file or a table of entries: `points` the count
// as shown, `name` the picture's name as shown.
inline std::string entries_written(const std::string& points, const std::string& name) {
  return points + " entries written to " + name + "\n";
}
