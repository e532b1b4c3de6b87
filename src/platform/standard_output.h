// The end of a program's standard output. A program whose output went
// nowhere (a full disk, a closed pipe, /dev/full) must not report success,
// so its last act is to close standard output and look at the result; and a
// program that cannot write it at all finds that out before doing anything.
#pragma once

// 0 when standard output is open for writing, else the errno that a write
// to it would give (EBADF for a closed or read-only descriptor). Looks at the
// descriptor only: nothing is written.
int standard_output_error();

// Flushes and closes standard output. False, with errno set, when any earlier
// write, the flush or the close failed.
bool close_standard_output();
