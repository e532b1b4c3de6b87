// Runs a program with arguments, no shell involved, and collects its exit
// status, the signal that ended it and everything it wrote on standard output
// and standard error. The options cover what the tests need of a run: a
// working folder, a time guard, memory and file size limits, changes to the
// environment, standard input from a file, standard output or standard error
// bound to a chosen file or terminal, and a run as another user. A run can
// also be started and waited for later, so that a test can signal it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_dir.h"

extern char** environ;

struct RunOptions {
  std::string workdir = ".";
  // A guard against a program that hangs (on a FIFO, say), not a speed goal:
  // the program is killed when it runs longer.
  std::chrono::milliseconds time = std::chrono::seconds(60);
  std::optional<rlim_t> address_space{};    // bytes, for runs that must run out of memory
  std::optional<rlim_t> file_size_limit{};  // bytes; beyond it writes fail as on a full disk
  // Variables set in the program's environment, or removed from it without a value.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  std::string stdin_file = "/dev/null";
  std::string stdout_file{};  // empty: collected
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  int stderr_fd = -1;  // a descriptor to use as standard error; -1: collected
  bool as_nobody = false;
};

struct ProcessResult {
  int status = -1;         // exit status, or -1 when the program did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // killed when the time guard ran out
  std::string out;
  std::string err;
};

// The unprivileged user and group that tests run programs as.
struct Nobody {
  uid_t uid;
  gid_t gid;
};
inline std::optional<Nobody> nobody() {
  const passwd* user = ::getpwnam("nobody");
  if (!user) return std::nullopt;
  const group* grp = ::getgrnam("nogroup");
  return Nobody{user->pw_uid, grp ? grp->gr_gid : user->pw_gid};
}

// Whether this process may start programs as nobody (it must be root).
inline bool can_run_as_nobody() { return ::geteuid() == 0 && nobody().has_value(); }

class StartedProcess {
 public:
  StartedProcess(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options = {})
      : deadline_(std::chrono::steady_clock::now() + options.time) {
    // Everything the child needs is prepared here: after fork it only makes
    // system calls.
    const std::string out_name =
        options.stdout_file.empty() ? capture_.file("stdout") : options.stdout_file;
    const int out_flags =
        options.stdout_file.empty() ? O_WRONLY | O_CREAT | O_TRUNC : options.stdout_flags;
    const std::string err_name = capture_.file("stderr");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = environment_with(options.env);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::optional<Nobody> user = options.as_nobody ? nobody() : std::nullopt;

    pid_ = ::fork();
    if (pid_ != 0) return;
    const int in = ::open(options.stdin_file.c_str(), O_RDONLY);
    const int out = ::open(out_name.c_str(), out_flags, 0644);
    const int err = options.stderr_fd >= 0
                        ? options.stderr_fd
                        : ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(options.workdir.c_str()) != 0)
      ::_exit(127);
    if (options.address_space && !limit(RLIMIT_AS, *options.address_space)) ::_exit(127);
    if (options.file_size_limit && !limit(RLIMIT_FSIZE, *options.file_size_limit)) ::_exit(127);
    if (options.as_nobody && (!user || ::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                              ::setuid(user->uid) != 0))
      ::_exit(127);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess() {
    if (pid_ > 0 && !waited_) wait();
  }

  pid_t pid() const { return pid_; }

  // Waits for the program to end, killing it when the time guard runs out.
  ProcessResult wait() {
    ProcessResult result;
    waited_ = true;
    if (pid_ > 0) {
      int wstatus = 0;
      pid_t done = 0;
      while ((done = ::waitpid(pid_, &wstatus, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < deadline_)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (done == 0) {
        result.timed_out = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &wstatus, 0);
      } else if (done == pid_ && WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
      } else if (done == pid_ && WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
      }
    }
    result.out = read_file(capture_.file("stdout"));
    result.err = read_file(capture_.file("stderr"));
    return result;
  }

 private:
  static bool limit(int resource, rlim_t bytes) {
    const rlimit cap{bytes, bytes};
    return ::setrlimit(resource, &cap) == 0;
  }

  // This process's environment with the changes applied.
  static std::vector<std::string> environment_with(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool changed = false;
      for (const auto& change : changes)
        changed = changed || entry.compare(0, change.first.size() + 1, change.first + "=") == 0;
      if (!changed) environment.push_back(entry);
    }
    for (const auto& [name, value] : changes)
      if (value) environment.push_back(name + "=" + *value);
    return environment;
  }

  TempDir capture_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const RunOptions& options = {}) {
  return StartedProcess(program, args, options).wait();
}

// The full name of `program` as the shell would find it on the PATH, or ""
// when it is not installed.
inline std::string find_on_path(const std::string& program) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}
