// Removing an output's files when a signal ends the process. While an output
// is open, SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored: a program
// started in the background keeps ignoring SIGINT) first remove the files on
// the cleanup list, then end the process with their default action; SIGXFSZ
// is ignored, so that a file size limit fails the write with EFBIG. The same
// list serves a program that runs out of memory at the worst moment.
#pragma once

#include <csignal>
#include <string>

// Holds those signals back while it lives, so that the handler never sees a
// half-made list entry, nor a file that exists without its entry.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Counted: the handlers are in place from the first start to the last end,
// and the previous actions come back then.
void start_output_guard();
void end_output_guard();

// Puts `name` in the folder `folder` (a descriptor) on the cleanup list; call
// with the signals held, before the file is created. The entry, or -1 when
// the list is full or the name too long, which only costs the cleanup.
int arm_cleanup(int folder, const std::string& name);
// Takes the entry off the list and sets it to -1.
void disarm_cleanup(int& entry);

// The C++ runtime calls std::terminate when it has no memory left even to
// throw std::bad_alloc, and when a std::bad_alloc escapes where no handler
// can take it (a static object's construction before main). This makes such
// an end end the program as any other allocation failure does: the files on
// the cleanup list are removed, `message` (kept, not copied) goes to
// standard error and the exit status is 1. A terminate for any other
// exception still removes the files, then aborts as before.
void end_on_exhausted_memory(const char* message);

// While it lives, a memory fault (SIGSEGV, SIGBUS) that follows a failed
// allocation, errno still ENOMEM, ends the program as end_on_exhausted_memory
// says; any other fault stays what it is. For a library call that uses an
// allocation without checking it (civetweb's start reads each copied option
// at once), so that running out of memory there is reported as such, not as
// a crash. Not for use by more than one thread at a time.
class UncheckedAllocationFaults {
 public:
  UncheckedAllocationFaults();
  ~UncheckedAllocationFaults();
  UncheckedAllocationFaults(const UncheckedAllocationFaults&) = delete;
  UncheckedAllocationFaults& operator=(const UncheckedAllocationFaults&) = delete;
};
