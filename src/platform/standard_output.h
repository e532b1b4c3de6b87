// The end of a program's standard output. A program whose output went
// nowhere (a full disk, a closed pipe, /dev/full) must not report success,
// so its last act is to close standard output and look at the result.
#pragma once

// Flushes and closes standard output. False, with errno set, when any earlier
// write, the flush or the close failed.
bool close_standard_output();
