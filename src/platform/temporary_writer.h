// The temporary files that SafeOutput writes beside its target, and the test
// that one left in a folder has no writer any more, so that a later run may
// remove it while never touching one that another run is still writing.
//
// Natively the name is ".vortapix-" and eight letters or digits, and the
// writer holds a lock (flock) on the file for as long as it lives: a file
// that can be locked has lost its writer. Under Node.js no such lock exists
// (the browser build's flock does nothing), so there the name carries its
// writer instead, ".vortapix-" and eight letters or digits, "-", the
// writer's process id and "-" and eight hexadecimal digits for its host:
// a file has lost its writer when that host is this one and that process
// has ended. Each build removes only the files of its own kind of name.
#pragma once

#include <array>
#include <string_view>

// A temporary name, zero-terminated, of a fixed room whatever the length of
// the target's name: it takes no memory.
using TemporaryName = std::array<char, 40>;

TemporaryName temporary_name();

// Whether `name` is one that temporary_name gives in this build.
bool is_temporary_name(std::string_view name);

// Takes the writer's hold on the temporary file `fd` that it just created,
// kept until the descriptor closes. False, with errno set, on failure.
bool hold_temporary(int fd);

// Whether the temporary file `name`, open as `fd`, has lost its writer.
bool writer_has_ended(int fd, std::string_view name);
