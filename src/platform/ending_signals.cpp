#include "ending_signals.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

// The names that the handler removes. An entry is filled, with the signals
// held back, before its file exists, so that the handler only reads fixed
// memory and calls unlinkat, which is safe in a signal handler.
struct CleanupEntry {
  volatile std::sig_atomic_t armed = 0;
  int folder = -1;
  std::array<char, NAME_MAX + 1> name{};
};
constexpr std::size_t kCleanupEntries = 8;  // an output needs at most two
std::array<CleanupEntry, kCleanupEntries> cleanup_entries;

constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, kEndingSignals.size()> previous_actions{};
std::array<bool, kEndingSignals.size()> replaced_action{};
struct sigaction previous_file_size_action {};
int open_outputs = 0;

void remove_armed_outputs() {
  for (const CleanupEntry& entry : cleanup_entries)
    if (entry.armed) ::unlinkat(entry.folder, entry.name.data(), 0);
}

void remove_outputs_and_end(int signal) {
  remove_armed_outputs();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);  // delivered, with the default action, once the handler returns
}

const char* exhausted_memory_message = "";

// Whether the exception in flight, if any, is std::bad_alloc: one that
// escaped a static object's construction (a library's, before main) or a
// function that may not throw.
bool out_of_memory_in_flight() {
  if (!std::current_exception()) return true;  // the runtime found no memory to throw with
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Uses no memory and only calls that are safe in a signal handler: the
// message is written as it stands.
[[noreturn]] void end_for_exhausted_memory() {
  remove_armed_outputs();
  const std::size_t length = std::strlen(exhausted_memory_message);
  if (::write(STDERR_FILENO, exhausted_memory_message, length) < 0) {
    // Nothing is left to report the failure to.
  }
  ::_exit(1);
}

[[noreturn]] void end_without_memory() {
  if (!out_of_memory_in_flight()) {
    remove_armed_outputs();
    std::abort();
  }
  end_for_exhausted_memory();
}

constexpr std::array<int, 2> kFaultSignals{SIGSEGV, SIGBUS};
std::array<struct sigaction, kFaultSignals.size()> previous_fault_actions{};

// A fault right after an allocation failed (errno is still ENOMEM) is the
// unchecked allocation's; any other fault keeps its default action, which
// the faulting instruction meets again once the handler returns.
void fault_after_failed_allocation(int signal) {
  if (errno == ENOMEM) end_for_exhausted_memory();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
}

}  // namespace

void end_on_exhausted_memory(const char* message) {
  exhausted_memory_message = message;
  std::set_terminate(end_without_memory);
}

SignalsHeld::SignalsHeld() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int s : kEndingSignals) ::sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void start_output_guard() {
  if (open_outputs++ > 0) return;
  struct sigaction ours {};
  ours.sa_handler = remove_outputs_and_end;
  ::sigemptyset(&ours.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &previous_actions[i]);
    const struct sigaction& before = previous_actions[i];
    replaced_action[i] = (before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_IGN;
    if (replaced_action[i]) ::sigaction(kEndingSignals[i], &ours, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &previous_file_size_action);
}

void end_output_guard() {
  if (--open_outputs > 0) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (replaced_action[i]) ::sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
  ::sigaction(SIGXFSZ, &previous_file_size_action, nullptr);
}

int arm_cleanup(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (std::size_t i = 0; i < cleanup_entries.size(); ++i) {
    CleanupEntry& entry = cleanup_entries[i];
    if (entry.armed) continue;
    name.copy(entry.name.data(), name.size());
    entry.name[name.size()] = '\0';
    entry.folder = folder;
    entry.armed = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void disarm_cleanup(int& slot) {
  if (slot >= 0) cleanup_entries[static_cast<std::size_t>(slot)].armed = 0;
  slot = -1;
}

UncheckedAllocationFaults::UncheckedAllocationFaults() {
  struct sigaction ours {};
  ours.sa_handler = fault_after_failed_allocation;
  ::sigemptyset(&ours.sa_mask);
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i)
    ::sigaction(kFaultSignals[i], &ours, &previous_fault_actions[i]);
  errno = 0;
}

UncheckedAllocationFaults::~UncheckedAllocationFaults() {
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i)
    ::sigaction(kFaultSignals[i], &previous_fault_actions[i], nullptr);
}
